#include "deadlinewatch.h"

#include <algorithm>

namespace service {

namespace {

// How late a limit of the given length may be met: an eighth of it, within bounds that keep a
// thread's looks few.
DeadlineWatch::Clock::duration LatenessOf(DeadlineWatch::Clock::duration limit)
{
    using namespace std::chrono_literals;
    return std::clamp<DeadlineWatch::Clock::duration>(limit / 8, 5ms, 250ms);
}

} // namespace

boost::asio::io_context::id DeadlineWatch::id;

DeadlineWatch::Deadline::Deadline(boost::asio::io_context &context, std::function<void()> passed)
    : m_watch(boost::asio::use_service<DeadlineWatch>(context)), m_whenPassed(std::move(passed))
{
}

void DeadlineWatch::Deadline::ExpiresAfter(Clock::duration duration)
{
    const Clock::time_point now = Clock::now();
    m_at = now + duration;
    m_watch.Watch(*this, now, LatenessOf(duration));
}

DeadlineWatch::DeadlineWatch(boost::asio::io_context &context)
    : boost::asio::io_context::service(context), m_timer(context)
{
}

void DeadlineWatch::Watch(Deadline &deadline, Clock::time_point now, Clock::duration lateness)
{
    if (!deadline.is_linked())
        m_deadlines.push_back(deadline);
    m_tick = std::min(m_tick, lateness);
    // Most of the time the next look is soon enough already, and nothing more is done.
    if (m_nextLook - now > m_tick)
        ScheduleSweepAt(now + m_tick);
}

void DeadlineWatch::ScheduleSweepAt(Clock::time_point when)
{
    m_nextLook = when;
    m_timer.expires_at(m_nextLook);
    m_timer.async_wait([this](const boost::system::error_code &error) {
        if (!error)
            ExpireDue();
    });
}

void DeadlineWatch::ExpireDue()
{
    m_nextLook = Clock::time_point::max();
    const Clock::time_point now = Clock::now();
    for (Deadline &deadline : m_deadlines) {
        if (deadline.m_at > now)
            continue;
        deadline.m_at = Clock::time_point::max();
        deadline.m_passed = true;
        // Cuts what the connection waits for; its handlers run later, so none is destroyed here.
        deadline.m_whenPassed();
    }
    // A thread without connections keeps no timer going.
    if (!m_deadlines.empty())
        ScheduleSweepAt(now + m_tick);
}

void DeadlineWatch::shutdown()
{
    // The connections that the context still holds go after this watch: they must not unlink from it.
    m_deadlines.clear();
    m_timer.cancel();
}

} // namespace service
