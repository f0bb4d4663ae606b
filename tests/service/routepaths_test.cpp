// The route of a request target: by its path alone, exactly as written, whatever its query; the counts
// name each route by its path, and "other" and "unread" for the rest.
#include "casetable.h"
#include "routepaths.h"

#include <gtest/gtest.h>

using namespace service;

namespace {

// Case rows print by their names.
using ::PrintTo;

struct TargetCase
{
    const char *name;
    std::string_view target;
    Route route;
};

const TargetCase TargetCases[] = {
    {"Location", "/service/getIpInfo.php?ip=1.2.3.4", Route::Location},
    {"LocationWithoutAQuery", "/service/getIpInfo.php", Route::Location},
    {"Echo", "/ip.asp?t=20260101000000", Route::Echo},
    {"UpdatePage", "/?soft=norvatel1.0", Route::UpdatePage},
    {"MobilePage", "/android/", Route::MobilePage},
    {"MobilePageWithoutItsSlash", "/android", Route::Other},
    {"Health", "/healthz", Route::Health},
    {"Metrics", "/metrics?name[]=x", Route::Metrics},
    {"PathInAnotherCase", "/SERVICE/getIpInfo.php?ip=1.2.3.4", Route::Other},
    {"PathWithATrailingSlash", "/service/getIpInfo.php/?ip=1.2.3.4", Route::Other},
    {"PathLongerThanARoute", "/healthz/x", Route::Other},
    {"QueryThatNamesARoute", "/x?/healthz", Route::Other},
    {"NothingRead", "", Route::Unread},
};

class RouteOfTarget : public testing::TestWithParam<TargetCase>
{
};

TEST_P(RouteOfTarget, IsItsPathsAlone) { EXPECT_EQ(RouteOf(GetParam().target), GetParam().route); }

INSTANTIATE_TEST_SUITE_P(Targets, RouteOfTarget, testing::ValuesIn(TargetCases), CaseName<TargetCase>);

TEST(RouteLabel, IsThePathOrWhatStandsForIt)
{
    EXPECT_EQ(RouteLabel(Route::Location), "/service/getIpInfo.php");
    EXPECT_EQ(RouteLabel(Route::UpdatePage), "/");
    EXPECT_EQ(RouteLabel(Route::Other), "other");
    EXPECT_EQ(RouteLabel(Route::Unread), "unread");
    // Every route with a path of its own is found by it.
    for (const RouteRow &row : Routes) {
        if (!row.path.empty()) {
            EXPECT_EQ(RouteOfPath(row.path), row.route) << row.path;
        }
    }
}

} // namespace
