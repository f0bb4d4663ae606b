#include "casetable.h"
#include "ratelimiter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace service;

namespace {

using ::PrintTo;
using namespace std::chrono_literals;

struct Ask
{
    std::string client;
    std::chrono::milliseconds at; // after the first ask
    bool allowed;
};

struct BucketCase
{
    const char *name;
    RateLimit limit;
    std::vector<Ask> asks;
};

class TokenBucket : public testing::TestWithParam<BucketCase>
{
};

TEST_P(TokenBucket, AllowsAsTheRateAndBurstSay)
{
    RateLimiter limiter(GetParam().limit);
    const RateLimiter::Clock::time_point start{1h};
    for (std::size_t i = 0; i < GetParam().asks.size(); ++i) {
        const Ask &ask = GetParam().asks[i];
        EXPECT_EQ(limiter.Allow(ask.client, start + ask.at), ask.allowed) << "ask " << i;
    }
}

// Asks of one client at one time, count of them.
std::vector<Ask> Burst(const std::string &client, std::chrono::milliseconds at, int count, bool allowed)
{
    return std::vector<Ask>(std::size_t(count), Ask{client, at, allowed});
}

std::vector<Ask> Joined(std::initializer_list<std::vector<Ask>> parts)
{
    std::vector<Ask> all;
    for (const std::vector<Ask> &part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

INSTANTIATE_TEST_SUITE_P(
    Service, TokenBucket,
    testing::Values(
        BucketCase{"DefaultBurstThenRefused", {}, Joined({Burst("a", 0ms, 40, true), Burst("a", 0ms, 2, false)})},
        BucketCase{"OneTokenEveryFiftyMilliseconds",
                   {},
                   Joined({Burst("a", 0ms, 40, true), Burst("a", 49ms, 1, false), Burst("a", 50ms, 1, true),
                           Burst("a", 50ms, 1, false), Burst("a", 150ms, 2, true), Burst("a", 150ms, 1, false)})},
        BucketCase{"RefillStopsAtTheBurst",
                   {},
                   Joined({Burst("a", 0ms, 40, true), Burst("a", 60s, 40, true), Burst("a", 60s, 1, false)})},
        BucketCase{"EachClientHasItsOwnBucket",
                   {2, 3},
                   Joined({Burst("a", 0ms, 3, true), Burst("a", 0ms, 1, false), Burst("b", 0ms, 3, true),
                           Burst("b", 0ms, 1, false), Burst("a", 500ms, 1, true)})},
        BucketCase{"TimeGoingBackGivesNothing",
                   {1, 1},
                   Joined({Burst("a", 2s, 1, true), Burst("a", 0ms, 1, false), Burst("a", 2s, 1, false),
                           Burst("a", 3s, 1, true)})},
        BucketCase{"ZeroRateIsNoLimit", {0, 1}, Burst("a", 0ms, 1000, true)},
        // The slowest rate allowed: the whole burst, then nothing for a thousand seconds.
        BucketCase{"SlowestRate",
                   {SlowestRate, 40},
                   Joined({Burst("a", 0ms, 40, true), Burst("a", 0ms, 20, false), Burst("a", 999s, 1, false),
                           Burst("a", 1000s, 1, true)})}),
    CaseName<BucketCase>);

// The slowest rate with the largest burst: the bucket's sums stay exact at the ends of the bounds.
struct WaitCase
{
    const char *name;
    RateLimit limit;
    int takenAtOnce;                   // by the client, at the start
    std::chrono::milliseconds askedAt; // after the start, refused
    unsigned seconds;
};

class TokenWait : public testing::TestWithParam<WaitCase>
{
};

// A refused client is told the whole seconds until its bucket holds a token again, rounded up, so
// that it is never refused again for asking too early.
TEST_P(TokenWait, IsTheWholeSecondsUntilTheNextToken)
{
    RateLimiter limiter(GetParam().limit);
    const RateLimiter::Clock::time_point start{1h};
    for (int i = 0; i < GetParam().takenAtOnce; ++i)
        ASSERT_TRUE(limiter.Allow("a", start));
    const RateLimiter::Clock::time_point asked = start + GetParam().askedAt;
    ASSERT_FALSE(limiter.Allow("a", asked));
    EXPECT_EQ(limiter.SecondsUntilToken("a", asked), GetParam().seconds);
}

INSTANTIATE_TEST_SUITE_P(Service, TokenWait,
                         testing::Values(WaitCase{"OneEveryTwoSeconds", {0.5, 1}, 1, 0ms, 2},
                                         WaitCase{"PartOfASecondRoundsUp", {0.4, 1}, 1, 0ms, 3},
                                         WaitCase{"LessLater", {0.5, 1}, 1, 1500ms, 1},
                                         WaitCase{"AFullBurstWaitsForOneToken", {0.1, 5}, 5, 0ms, 10},
                                         WaitCase{"NeverLessThanOne", {20, 40}, 40, 0ms, 1},
                                         WaitCase{"SlowestRate", {SlowestRate, 1}, 1, 0ms, 1000}),
                         CaseName<WaitCase>);

// The policy a refused client is told never lets it go faster than the rate.
TEST(TokenBucket, PolicyIsTheRateInWholeRequestsAndSeconds)
{
    const std::pair<double, const char *> cases[] = {{50, "50;w=1"}, {20.5, "20;w=1"}, {1, "1;w=1"},
                                                     {0.5, "1;w=2"}, {0.4, "1;w=3"},   {SlowestRate, "1;w=1000"}};
    for (const auto &[perSecond, policy] : cases)
        EXPECT_EQ(RateLimiter({perSecond, 10}).Policy(), policy) << perSecond;
}

TEST(TokenBucket, CountsExactlyAtTheBoundsOfItsOptions)
{
    RateLimiter limiter({SlowestRate, LargestBurst});
    const RateLimiter::Clock::time_point start{1h};
    unsigned allowed = 0;
    while (allowed <= LargestBurst && limiter.Allow("a", start))
        ++allowed;
    EXPECT_EQ(allowed, LargestBurst);
    EXPECT_TRUE(limiter.Allow("a", start + 1000s));
    EXPECT_FALSE(limiter.Allow("a", start + 1000s));
}

TEST(TokenBucket, RemembersAClientWhoseBucketIsNotFullWhileManyComeAndGo)
{
    RateLimiter limiter({1, 2});
    const RateLimiter::Clock::time_point start{1h};
    EXPECT_TRUE(limiter.Allow("kept", start));
    EXPECT_TRUE(limiter.Allow("kept", start));
    // Enough others to make the limiter sweep several times.
    for (int i = 0; i < 5000; ++i)
        limiter.Allow("client" + std::to_string(i), start + 1ms * i / 10);
    // Half a second on, "kept" has half a token: it was remembered, not taken as new and full.
    EXPECT_FALSE(limiter.Allow("kept", start + 500ms));
    EXPECT_EQ(limiter.ClientCount(), 5001u);
}

TEST(TokenBucket, ForgetsClientsWhoseBucketsAreFullAgain)
{
    RateLimiter limiter({1, 2});
    const RateLimiter::Clock::time_point start{1h};
    for (int i = 0; i < 1023; ++i)
        limiter.Allow("client" + std::to_string(i), start);
    EXPECT_EQ(limiter.ClientCount(), 1023u);
    // The next new client makes the limiter sweep; every bucket but its own is full by then.
    EXPECT_TRUE(limiter.Allow("late", start + 1s));
    EXPECT_EQ(limiter.ClientCount(), 1u);
    EXPECT_TRUE(limiter.Allow("client0", start + 1s));
    EXPECT_TRUE(limiter.Allow("client0", start + 1s));
    EXPECT_FALSE(limiter.Allow("client0", start + 1s));
}

} // namespace
