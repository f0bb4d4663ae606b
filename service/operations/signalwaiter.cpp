/*
 * Takes the service's signals on a thread that polls sigtimedwait, so the callbacks run as
 * ordinary code and not inside a signal handler.
 */
#include "signalwaiter.h"

#include <csignal>
#include <ctime>

namespace service {

namespace {

// How often the waiting thread looks whether it is to end.
constexpr timespec WaitSlice{0, 200'000'000};

sigset_t ServiceSignals()
{
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);
    return signals;
}

} // namespace

void BlockServiceSignals()
{
    const sigset_t signals = ServiceSignals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
}

// The thread starts in the last initializer, when the callbacks and m_done that Wait uses already
// exist.
SignalWaiter::SignalWaiter(std::function<void()> onStop, std::function<void()> onHangUp)
    : m_onStop(std::move(onStop)), m_onHangUp(std::move(onHangUp)), m_thread([this] { Wait(); })
{
}

SignalWaiter::~SignalWaiter()
{
    m_done = true;
    m_thread.join();
}

void SignalWaiter::Wait()
{
    const sigset_t signals = ServiceSignals();
    while (!m_done) {
        // After 200 ms without a signal this returns -1, which matches neither branch, and the
        // loop looks at m_done again.
        const int signal = sigtimedwait(&signals, nullptr, &WaitSlice);
        if (signal == SIGHUP)
            m_onHangUp();
        else if (signal == SIGINT || signal == SIGTERM)
            m_onStop();
    }
}

} // namespace service
