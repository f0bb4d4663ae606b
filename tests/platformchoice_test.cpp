/*
 * Checks which Qt platform is picked for a session, and whether the command line already names
 * one. Each table row runs as its own test: the first suite hands a row's session flags to
 * ChoosePlatform and compares the platform name, the second hands an argument list to
 * PlatformOnCommandLine and compares the answer. The suites share no state.
 */
#include "casetable.h"
#include "platformchoice.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct PlatformCase
{
    const char *name;
    DisplaySession session;
    QByteArray platform; // empty: Qt chooses
};

class PlatformChoice : public testing::TestWithParam<PlatformCase>
{
};

TEST_P(PlatformChoice, PicksTheTitleBarThatHonoursTheFixedSize)
{
    // A null and an empty QByteArray compare equal, so a row with "" accepts either.
    EXPECT_EQ(ChoosePlatform(GetParam().session), GetParam().platform);
}

// Fields: Wayland display, X display, server-side decorations, platform given.
INSTANTIATE_TEST_SUITE_P(
    Sessions, PlatformChoice,
    testing::Values(PlatformCase{"WaylandDrawingTitleBarsWithXWayland", {true, true, true, false}, "wayland"},
                    PlatformCase{"WaylandDrawingTitleBarsAlone", {true, false, true, false}, "wayland"},
                    PlatformCase{"WaylandWithoutTitleBarsTakesXWayland", {true, true, false, false}, "xcb"},
                    PlatformCase{"WaylandWithoutTitleBarsNorX", {true, false, false, false}, "wayland"},
                    PlatformCase{"X11Session", {false, true, false, false}, "xcb"},
                    PlatformCase{"NoDisplay", {false, false, false, false}, ""},
                    PlatformCase{"GivenOnWaylandWithoutTitleBars", {true, true, false, true}, ""},
                    PlatformCase{"GivenOnWaylandDrawingTitleBars", {true, true, true, true}, ""},
                    PlatformCase{"GivenOnX11", {false, true, false, true}, ""},
                    PlatformCase{"GivenWithoutDisplay", {false, false, false, true}, ""}),
    CaseName<PlatformCase>);

struct ArgumentsCase
{
    const char *name;
    std::vector<const char *> arguments; // after the program's name
    bool given;
};

class PlatformArgument : public testing::TestWithParam<ArgumentsCase>
{
};

TEST_P(PlatformArgument, ReadAsQtReadsIt)
{
    // The program's name comes first, as in main, so the count passed is one more than the row's
    // arguments: 3 for -platform wayland. Unlike main's array this one has no null pointer at its
    // end, so argv[argc] must not be read.
    std::vector<const char *> argv{"quellory"};
    argv.insert(argv.end(), GetParam().arguments.begin(), GetParam().arguments.end());
    EXPECT_EQ(PlatformOnCommandLine(static_cast<int>(argv.size()), argv.data()), GetParam().given);
}

// Two of the false rows hold -platform as the start of a longer option or behind an equals sign,
// so matching by prefix or substring would fail them.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, PlatformArgument,
    testing::Values(ArgumentsCase{"None", {}, false}, ArgumentsCase{"SingleDash", {"-platform", "wayland"}, true},
                    ArgumentsCase{"DoubleDash", {"--service", "http://127.0.0.1", "--platform", "xcb"}, true},
                    ArgumentsCase{
                        "OtherPlatformOptions", {"-platformtheme", "gtk3", "-platformpluginpath", "/"}, false},
                    ArgumentsCase{"AsAValue", {"--service=-platform"}, false}),
    CaseName<ArgumentsCase>);

} // namespace
