#include "ratelimiter.h"

#include <algorithm>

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
    const std::lock_guard lock(m_mutex);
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

std::size_t RateLimiter::ClientCount()
{
    const std::lock_guard lock(m_mutex);
    return m_fullAt.size();
}

void RateLimiter::ForgetFullBuckets(Clock::time_point now)
{
    // A full bucket answers as a missing one does.
    std::erase_if(m_fullAt, [now](const auto &entry) { return entry.second <= now; });
    m_sweepAt = std::max(FewestBucketsToSweep, 2 * m_fullAt.size());
}

} // namespace service
