#include "ratelimiter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace service {

namespace {

// Below this many buckets a sweep costs more than the memory it gives back.
constexpr std::size_t FewestBucketsToSweep = 1024;

} // namespace

RateLimiter::RateLimiter(RateLimit limit)
    : m_limit(limit),
      m_interval(limit.perSecond > 0
                     ? std::chrono::round<Clock::duration>(std::chrono::duration<double>(1 / limit.perSecond))
                     : Clock::duration::zero()),
      m_sweepAt(FewestBucketsToSweep)
{
}

bool RateLimiter::Allow(std::string_view client, Clock::time_point now)
{
    if (m_limit.perSecond <= 0)
        return true;
    const quellory::MutexLock lock(m_mutex);
    const auto [found, added] = m_fullAt.try_emplace(std::string(client), now);
    // Each request moves the time the bucket is full again one interval on; a bucket holds burst of them.
    const Clock::time_point next = std::max(found->second, now) + m_interval;
    const bool allowed = next - now <= m_interval * m_limit.burst;
    if (allowed)
        found->second = next;
    if (added && m_fullAt.size() >= m_sweepAt)
        ForgetFullBuckets(now);
    return allowed;
}

unsigned RateLimiter::SecondsUntilToken(std::string_view client, Clock::time_point now)
{
    Clock::duration wait = Clock::duration::zero();
    {
        const quellory::MutexLock lock(m_mutex);
        // A bucket holds a token again once it is full again but for burst - 1 of them.
        if (const auto found = m_fullAt.find(std::string(client)); found != m_fullAt.end())
            wait = found->second - m_interval * (m_limit.burst - 1) - now;
    }
    const auto seconds = std::chrono::ceil<std::chrono::seconds>(wait).count();
    return unsigned(std::clamp<std::int64_t>(seconds, 1, std::numeric_limits<unsigned>::max()));
}

std::size_t RateLimiter::ClientCount()
{
    const quellory::MutexLock lock(m_mutex);
    return m_fullAt.size();
}

void RateLimiter::ForgetFullBuckets(Clock::time_point now)
{
    // A full bucket answers as a missing one does.
    std::erase_if(m_fullAt, [now](const auto &entry) { return entry.second <= now; });
    m_sweepAt = std::max(FewestBucketsToSweep, 2 * m_fullAt.size());
}

std::string RateLimiter::Policy() const
{
    if (m_limit.perSecond >= 1)
        return std::to_string(static_cast<unsigned long long>(m_limit.perSecond)) + ";w=1";
    return "1;w=" + std::to_string(static_cast<unsigned long long>(std::ceil(1 / m_limit.perSecond)));
}

} // namespace service
