// One thread's time limits, kept by one timer that looks over them all: each limit is met once,
// never early, in the order of the times set; a limit set again counts from then; a connection that
// is gone is never called. Only lower bounds of time are checked, and the order of events.
#include "deadlinewatch.h"

#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <vector>

using namespace std::chrono_literals;
using service::DeadlineWatch;

namespace {

using Clock = DeadlineWatch::Clock;

// Runs context until done says so, or for half a minute at the most.
template <typename Done> void RunUntil(boost::asio::io_context &context, Done done)
{
    const auto giveUp = Clock::now() + 30s;
    while (!done() && Clock::now() < giveUp)
        context.run_one_for(100ms);
}

TEST(DeadlineWatch, MeetsEachLimitOnceNeverEarlyInTheirOrder)
{
    boost::asio::io_context context;
    std::vector<std::pair<int, Clock::time_point>> passed;
    DeadlineWatch::Deadline later(context, [&] { passed.emplace_back(2, Clock::now()); });
    DeadlineWatch::Deadline sooner(context, [&] { passed.emplace_back(1, Clock::now()); });
    const auto start = Clock::now();
    later.ExpiresAfter(200ms);
    sooner.ExpiresAfter(50ms);
    EXPECT_FALSE(sooner.Passed());
    RunUntil(context, [&] { return passed.size() >= 2; });
    // A little longer, to see that neither comes again.
    context.run_for(100ms);
    ASSERT_EQ(passed.size(), 2u);
    EXPECT_EQ(passed[0].first, 1);
    EXPECT_EQ(passed[1].first, 2);
    EXPECT_GE(passed[0].second - start, 50ms);
    EXPECT_GE(passed[1].second - start, 200ms);
    EXPECT_TRUE(sooner.Passed());
    EXPECT_TRUE(later.Passed());
}

TEST(DeadlineWatch, ALimitSetAgainCountsFromThen)
{
    boost::asio::io_context context;
    std::optional<Clock::time_point> passedAt;
    DeadlineWatch::Deadline deadline(context, [&] { passedAt = Clock::now(); });
    deadline.ExpiresAfter(30ms);
    const auto setAgain = Clock::now();
    deadline.ExpiresAfter(250ms);
    RunUntil(context, [&] { return passedAt.has_value(); });
    ASSERT_TRUE(passedAt);
    EXPECT_GE(*passedAt - setAgain, 250ms);
}

TEST(DeadlineWatch, AConnectionGoneIsNeverCalled)
{
    boost::asio::io_context context;
    int goneCalls = 0;
    bool staying = false;
    {
        DeadlineWatch::Deadline gone(context, [&] { ++goneCalls; });
        gone.ExpiresAfter(20ms);
    }
    DeadlineWatch::Deadline stays(context, [&] { staying = true; });
    stays.ExpiresAfter(100ms);
    RunUntil(context, [&] { return staying; });
    EXPECT_TRUE(staying);
    EXPECT_EQ(goneCalls, 0);
}

} // namespace
