#pragma once

#include <atomic>
#include <functional>
#include <thread>

namespace service {

// Blocks SIGINT, SIGTERM and SIGHUP in the calling thread and in every thread it starts afterwards,
// so that only a SignalWaiter takes them. Call first thing in main.
void BlockServiceSignals();

// Waits for the blocked signals on a thread of its own and calls onStop for SIGINT and SIGTERM,
// onHangUp for SIGHUP; neither should take long.
class SignalWaiter
{
public:
    SignalWaiter(std::function<void()> onStop, std::function<void()> onHangUp);
    // Stops waiting within a fraction of a second.
    ~SignalWaiter();
    SignalWaiter(const SignalWaiter &) = delete;
    SignalWaiter &operator=(const SignalWaiter &) = delete;

private:
    void Wait();

    std::function<void()> m_onStop;
    std::function<void()> m_onHangUp;
    std::atomic<bool> m_done = false;
    std::thread m_thread;
};

} // namespace service
