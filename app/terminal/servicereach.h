#pragma once

#include "webrequest.h"

#include <atomic>
#include <chrono>
#include <optional>

// Whether the service of a run can still be reached, as the jobs of a list find it, how long a job
// waits before it asks again, and the pace that the service's rate limit sets for all of them. Jobs call it at once;
// every time is passed in, so that what it decides follows from the order of events alone.
class ServiceReach
{
public:
    using Clock = std::chrono::steady_clock;

    // The service counts as gone once every request begun over goneAfter has failed to reach it.
    explicit ServiceReach(Clock::duration goneAfter);

    // A request reached the service at now, whatever its answer said.
    void Reached(Clock::time_point now);
    // A request begun at began did not reach the service (NotReached).
    void Missed(Clock::time_point began);

    // Whether the service counts as gone at now.
    bool Gone(Clock::time_point now) const;

    // A failure that says the service was not reached: no connection, no name, no answer in time.
    static bool NotReached(const lookups::FailedRequest &failure);

    // How long a job waits before it asks about the same address again after failure, its
    // attempt-th (from 1), having waited waited so far; nothing when it should not ask again. A 429
    // waits as its Retry-After says, else 1 s, 2 s, 4 s and so on up to 30 s, for at most
    // MostRateLimitWait in all; a service that takes no connection is asked again after 0.25 s,
    // 0.5 s and so on up to 2 s, until it is gone. Any other failure is final.
    std::optional<Clock::duration> WaitBeforeAgain(const lookups::FailedRequest &failure, int attempt,
                                                   Clock::duration waited, Clock::time_point now) const;

    // A list waits this long at most for one address that the service keeps refusing for its rate.
    static constexpr std::chrono::seconds MostRateLimitWait{120};

    // Holds the jobs to perSecond requests a second between them from now on, a little below it, so
    // that a service whose rate limit turned one away is not asked faster than its tokens come;
    // only ever slower.
    void HoldTo(double perSecond);
    // When a request asked for at now may go: now, until a rate is held to; then the next free turn.
    Clock::time_point Turn(Clock::time_point now);

private:
    static constexpr Clock::rep Never = Clock::duration::max().count();

    const Clock::duration m_goneAfter;
    std::atomic<Clock::rep> m_lastReached{Clock::duration::min().count()};
    // When the first request of the failures since the service was last reached began; Never while
    // none has failed since.
    std::atomic<Clock::rep> m_missedSince{Never};
    std::atomic<Clock::rep> m_interval{0}; // between two requests; 0 while no rate is held to
    std::atomic<Clock::rep> m_nextTurn{Clock::duration::min().count()};
};
