#pragma once

#include "threadsafety.h"

#include <chrono>
#include <string>
#include <string_view>
#include <unordered_map>

namespace service {

struct RateLimit
{
    double perSecond = 20; // 0: no limit
    unsigned burst = 40;
};

// The bounds within which a bucket's arithmetic in clock ticks is exact: a token interval of at most
// 1,000 s times the largest burst stays far within the clock's 64 bits of nanoseconds.
constexpr double SlowestRate = 0.001;
constexpr double FastestRate = 1e6;
constexpr unsigned LargestBurst = 1'000'000;

// A token bucket for every client, safe to share between threads. A bucket is kept as the time it
// is full again, in whole clock ticks so that no rounding lets a request through or turns one away;
// full buckets are forgotten, so the memory follows the clients of the last few seconds.
class RateLimiter
{
public:
    using Clock = std::chrono::steady_clock;

    explicit RateLimiter(RateLimit limit);

    // Takes a token from client's bucket at the time now; false when there is none left.
    bool Allow(std::string_view client, Clock::time_point now);

    // The whole seconds until client's bucket holds a token again, rounded up, and at least 1: what a
    // refused client is told to wait (Retry-After).
    unsigned SecondsUntilToken(std::string_view client, Clock::time_point now);

    // The rate a client is held to, as a RateLimit-Policy field says it: a quota of requests in a
    // window of whole seconds ("50;w=1", "1;w=2" for 0.5 a second), never more than the rate, so that
    // a client that paces itself by it is not turned away once its burst is spent.
    std::string Policy() const;

    // Clients whose buckets are kept.
    std::size_t ClientCount();

private:
    void ForgetFullBuckets(Clock::time_point now) REQUIRES(m_mutex);

    RateLimit m_limit;
    Clock::duration m_interval; // between two tokens
    quellory::Mutex m_mutex;
    std::unordered_map<std::string, Clock::time_point> m_fullAt GUARDED_BY(m_mutex);
    std::size_t m_sweepAt GUARDED_BY(m_mutex);
};

} // namespace service
