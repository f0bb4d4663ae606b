// When a list counts its service as gone, and how long a job waits before it asks again: every time
// is given, so the cases follow from the order of events alone.
#include "servicereach.h"

#include <gtest/gtest.h>

#include <optional>

using namespace std::chrono_literals;

namespace {

using Clock = ServiceReach::Clock;
using lookups::FailedRequest;
using lookups::RequestFailure;

const Clock::time_point Start = Clock::time_point(1000s);

TEST(ServiceReach, IsGoneOnlyAfterAnUnbrokenRunOfMisses)
{
    ServiceReach reach(10s);
    EXPECT_FALSE(reach.Gone(Start + 1h)); // nothing missed: a list that waits long for input goes on
    reach.Missed(Start);
    EXPECT_FALSE(reach.Gone(Start + 9s));
    EXPECT_TRUE(reach.Gone(Start + 10s));
    reach.Reached(Start + 11s);
    EXPECT_FALSE(reach.Gone(Start + 30s));
    // The run is counted from the earliest miss since, whichever job reports first.
    reach.Missed(Start + 40s);
    reach.Missed(Start + 35s);
    EXPECT_TRUE(reach.Gone(Start + 45s));
}

TEST(ServiceReach, AMissBegunBeforeTheLastReachSaysNothing)
{
    ServiceReach reach(10s);
    reach.Reached(Start + 5s);
    reach.Missed(Start); // a slow request of another job, begun before that answer came
    EXPECT_FALSE(reach.Gone(Start + 20s));
    // A reach that a slow job reports late does not move the last reach back.
    reach.Reached(Start + 2s);
    reach.Missed(Start + 3s);
    EXPECT_FALSE(reach.Gone(Start + 20s));
}

struct WaitCase
{
    const char *name;
    FailedRequest failure;
    int attempt;
    Clock::duration waited;
    std::optional<Clock::duration> wait;
};

const WaitCase WaitCases[] = {
    {"RateLimitAsRetryAfterSays", {RequestFailure::FailingStatus, 429, 3s}, 1, 0s, 3s},
    {"RateLimitRetryAfterZeroStillWaits", {RequestFailure::FailingStatus, 429, 0s}, 1, 0s, 100ms},
    {"RateLimitBacksOff", {RequestFailure::FailingStatus, 429}, 3, 3s, 4s},
    {"RateLimitBackOffHasACeiling", {RequestFailure::FailingStatus, 429}, 12, 60s, 30s},
    {"RateLimitWaitsNoLongerInAll", {RequestFailure::FailingStatus, 429, 30s}, 5, 100s, std::nullopt},
    {"RefusedConnectionAskedAgainSoon", {RequestFailure::Unreachable}, 1, 0s, 250ms},
    {"RefusedConnectionBacksOffToTwoSeconds", {RequestFailure::Unreachable}, 6, 4s, 2s},
    {"UnknownHostAskedAgain", {RequestFailure::HostNotFound}, 2, 250ms, 500ms},
    {"TimeOutIsFinal", {RequestFailure::TimedOut}, 1, 0s, std::nullopt},
    {"OtherStatusIsFinal", {RequestFailure::FailingStatus, 503}, 1, 0s, std::nullopt},
    {"BrokenAnswerIsFinal", {RequestFailure::BrokenAnswer}, 1, 0s, std::nullopt},
};

class ServiceReachWait : public testing::TestWithParam<WaitCase>
{
};

TEST_P(ServiceReachWait, FollowsTheFailure)
{
    const ServiceReach reach(10s);
    EXPECT_EQ(reach.WaitBeforeAgain(GetParam().failure, GetParam().attempt, GetParam().waited, Start), GetParam().wait);
}

INSTANTIATE_TEST_SUITE_P(Failures, ServiceReachWait, testing::ValuesIn(WaitCases),
                         [](const testing::TestParamInfo<WaitCase> &info) { return info.param.name; });

// Once a rate is held to, the jobs' requests take turns at it, whoever asks first; only a slower
// rate changes the pace.
TEST(ServiceReachPace, TurnsFollowTheRateHeldTo)
{
    ServiceReach reach(10s);
    EXPECT_EQ(reach.Turn(Start), Start); // no rate held to: at once
    EXPECT_EQ(reach.Turn(Start), Start);
    reach.HoldTo(50); // 21 ms between turns, a twentieth below the rate
    const Clock::time_point first = reach.Turn(Start);
    EXPECT_EQ(first, Start);
    EXPECT_EQ(reach.Turn(Start), Start + 21ms);
    EXPECT_EQ(reach.Turn(Start + 1ms), Start + 42ms);
    // A request asked for after its turn would have come goes at once, and the turns go on from it.
    EXPECT_EQ(reach.Turn(Start + 1s), Start + 1s);
    EXPECT_EQ(reach.Turn(Start + 1s), Start + 1s + 21ms);
    reach.HoldTo(100); // faster: no change
    EXPECT_EQ(reach.Turn(Start + 1s), Start + 1s + 42ms);
    reach.HoldTo(0.5); // slower: 2.1 s between turns
    EXPECT_EQ(reach.Turn(Start + 1s), Start + 1s + 63ms);
    EXPECT_EQ(reach.Turn(Start + 1s), Start + 1s + 63ms + 2100ms);
}

TEST(ServiceReachWait, NoneOnceTheServiceIsGone)
{
    ServiceReach reach(10s);
    reach.Missed(Start);
    const FailedRequest refused{RequestFailure::Unreachable};
    EXPECT_TRUE(reach.WaitBeforeAgain(refused, 1, 0s, Start + 9s));
    EXPECT_FALSE(reach.WaitBeforeAgain(refused, 1, 0s, Start + 10s));
    // A rate limit is the service's own answer: it is waited for all the same.
    EXPECT_TRUE(reach.WaitBeforeAgain({RequestFailure::FailingStatus, 429}, 1, 0s, Start + 10s));
}

} // namespace
