#include "platformchoice.h"

#include "waylanddecorations.h"

#include <chrono>
#include <cstring>

using namespace std::chrono_literals;

QByteArray ChoosePlatform(const DisplaySession &session)
{
    if (session.platformGiven)
        return {};
    if (session.waylandDisplay && (session.serverSideDecorations || !session.xDisplay))
        return QByteArrayLiteral("wayland");
    if (session.xDisplay)
        return QByteArrayLiteral("xcb");
    return {};
}

bool PlatformOnCommandLine(int argc, const char *const argv[])
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0)
            return true;
    }
    return false;
}

namespace {

DisplaySession ReadDisplaySession(int argc, const char *const argv[])
{
    DisplaySession session;
    // A compositor that starts a client hands it a connected socket and expects Wayland; probing
    // would take that socket from Qt.
    session.platformGiven = !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || PlatformOnCommandLine(argc, argv) ||
                            qEnvironmentVariableIsSet("WAYLAND_SOCKET");
    session.waylandDisplay = !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    session.xDisplay = !qEnvironmentVariableIsEmpty("DISPLAY");
    // Only a session with both at hand has a choice to make.
    if (!session.platformGiven && session.waylandDisplay && session.xDisplay)
        session.serverSideDecorations = CompositorDrawsTitleBars(500ms);
    return session;
}

} // namespace

std::unique_ptr<QApplication> MakeWindowApplication(int &argc, char *argv[])
{
    const QByteArray platform = ChoosePlatform(ReadDisplaySession(argc, argv));
    if (platform.isEmpty())
        return std::make_unique<QApplication>(argc, argv);
    // Qt reads the variable while the application starts; it is taken back at once so that the browser
    // and other programs started from the window make their own choice.
    qputenv("QT_QPA_PLATFORM", platform);
    auto application = std::make_unique<QApplication>(argc, argv);
    qunsetenv("QT_QPA_PLATFORM");
    return application;
}
