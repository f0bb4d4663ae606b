#include "servicereach.h"

#include <algorithm>

using namespace std::chrono_literals;

namespace {

ServiceReach::Clock::rep Count(ServiceReach::Clock::time_point time) { return time.time_since_epoch().count(); }

} // namespace

ServiceReach::ServiceReach(Clock::duration goneAfter) : m_goneAfter(goneAfter) {}

void ServiceReach::Reached(Clock::time_point now)
{
    // The latest of the jobs' times: a job that was slow to report does not move it back.
    Clock::rep last = m_lastReached.load();
    while (last < Count(now) && !m_lastReached.compare_exchange_weak(last, Count(now))) {
    }
    m_missedSince.store(Never);
}

void ServiceReach::Missed(Clock::time_point began)
{
    // A request that began before the service was last reached says nothing of it since.
    if (Count(began) < m_lastReached.load())
        return;
    Clock::rep since = m_missedSince.load();
    while (Count(began) < since && !m_missedSince.compare_exchange_weak(since, Count(began))) {
    }
}

bool ServiceReach::Gone(Clock::time_point now) const
{
    const Clock::rep since = m_missedSince.load();
    return since != Never && Count(now) - since >= m_goneAfter.count();
}

bool ServiceReach::NotReached(const lookups::FailedRequest &failure)
{
    using lookups::RequestFailure;
    return failure.reason == RequestFailure::HostNotFound || failure.reason == RequestFailure::Unreachable ||
           failure.reason == RequestFailure::TimedOut;
}

std::optional<ServiceReach::Clock::duration> ServiceReach::WaitBeforeAgain(const lookups::FailedRequest &failure,
                                                                           int attempt, Clock::duration waited,
                                                                           Clock::time_point now) const
{
    const int doublings = std::clamp(attempt - 1, 0, 16);
    if (failure.reason == lookups::RequestFailure::FailingStatus && failure.status == 429) {
        // Never at once, even where the service says 0: each wait counts towards the most.
        const Clock::duration wait = failure.retryAfter ? std::max<Clock::duration>(*failure.retryAfter, 100ms)
                                                        : std::min<Clock::duration>(30s, 1s * (1 << doublings));
        if (waited + wait > MostRateLimitWait)
            return std::nullopt;
        return wait;
    }
    // A service that takes no connection now may be starting again; one that did not answer in time
    // has had its time already.
    if (failure.reason == lookups::RequestFailure::TimedOut || !NotReached(failure) || Gone(now))
        return std::nullopt;
    return std::min<Clock::duration>(2s, 250ms * (1 << doublings));
}

void ServiceReach::HoldTo(double perSecond)
{
    if (!(perSecond > 0))
        return;
    // A twentieth below the rate: the service's clock and this one need not agree to the tick.
    const auto interval = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.05 / perSecond));
    Clock::rep current = m_interval.load();
    while (current < interval.count() && !m_interval.compare_exchange_weak(current, interval.count())) {
    }
}

ServiceReach::Clock::time_point ServiceReach::Turn(Clock::time_point now)
{
    const Clock::rep interval = m_interval.load();
    if (interval == 0)
        return now;
    Clock::rep next = m_nextTurn.load();
    Clock::rep turn = 0;
    do {
        turn = std::max(next, Count(now));
    } while (!m_nextTurn.compare_exchange_weak(next, turn + interval));
    return Clock::time_point(Clock::duration(turn));
}
