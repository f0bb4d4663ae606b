#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/intrusive/list.hpp>

#include <chrono>
#include <functional>

namespace service {

// The time limits of one thread's connections, kept by one timer that looks over them all now and
// then, instead of a timer armed and cancelled at every read and write: setting a limit is a store.
// A limit is met at most an eighth of itself late, never early.
class DeadlineWatch : public boost::asio::io_context::service
{
public:
    using Clock = std::chrono::steady_clock;
    static boost::asio::io_context::id id;

    // One connection's limit: whatever it waits for ends when the time has passed. Set, looked at and
    // destroyed on its context's thread only.
    class Deadline : public boost::intrusive::list_base_hook<boost::intrusive::link_mode<boost::intrusive::auto_unlink>>
    {
    public:
        // passed is called once the time set has passed.
        Deadline(boost::asio::io_context &context, std::function<void()> passed);

        void ExpiresAfter(Clock::duration duration);
        // Whether the time set has passed: what the connection waited for was cut short for it.
        bool Passed() const { return m_passed; }

    private:
        friend class DeadlineWatch;

        DeadlineWatch &m_watch;
        std::function<void()> m_whenPassed;
        Clock::time_point m_at = Clock::time_point::max();
        bool m_passed = false;
    };

    explicit DeadlineWatch(boost::asio::io_context &context);

private:
    // Watches deadline from now on, looking at least once in every stretch of lateness.
    void Watch(Deadline &deadline, Clock::time_point now, Clock::duration lateness);
    void ScheduleSweepAt(Clock::time_point when);
    void ExpireDue();
    void shutdown() override;

    boost::asio::steady_timer m_timer;
    boost::intrusive::list<Deadline, boost::intrusive::constant_time_size<false>> m_deadlines;
    Clock::duration m_tick = Clock::duration::max();
    Clock::time_point m_nextLook = Clock::time_point::max();
};

} // namespace service
