#pragma once

#include "threadsafety.h"

#include <condition_variable>
#include <functional>
#include <thread>

namespace service {

// Runs reloads on a thread of their own, so that none holds up the serving threads. Requests that
// come while a reload runs are merged into one more reload after it: a storm of signals costs at
// most two.
class Reloader
{
public:
    explicit Reloader(std::function<void()> reload);
    // Waits for a reload that runs; one only requested does not run.
    ~Reloader();
    Reloader(const Reloader &) = delete;
    Reloader &operator=(const Reloader &) = delete;

    void Request();

    // Runs no more reloads, without waiting for the one under way: true when there is one. A stopping
    // process that must not wait for a long load ends then without destroying what the reload uses.
    bool StopWithoutWaiting();

private:
    void Run();

    std::function<void()> m_reload;
    quellory::Mutex m_mutex;
    std::condition_variable_any m_requested;
    bool m_pending GUARDED_BY(m_mutex) = false;
    bool m_stopping GUARDED_BY(m_mutex) = false;
    bool m_running GUARDED_BY(m_mutex) = false;
    std::thread m_thread;
};

} // namespace service
