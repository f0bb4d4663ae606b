/*
 * Runs the reload function on one thread, which sleeps until a request or a stop is flagged under
 * the mutex.
 */
#include "reloader.h"

namespace service {

Reloader::Reloader(std::function<void()> reload) : m_reload(std::move(reload)), m_thread([this] { Run(); }) {}

Reloader::~Reloader()
{
    {
        const quellory::MutexLock lock(m_mutex);
        m_stopping = true;
    }
    m_requested.notify_one();
    m_thread.join();
}

void Reloader::Request()
{
    {
        const quellory::MutexLock lock(m_mutex);
        m_pending = true;
    }
    m_requested.notify_one();
}

bool Reloader::StopWithoutWaiting()
{
    bool running = false;
    {
        const quellory::MutexLock lock(m_mutex);
        m_stopping = true;
        running = m_running;
    }
    m_requested.notify_one();
    return running;
}

void Reloader::Run()
{
    quellory::MutexLock lock(m_mutex);
    for (;;) {
        m_requested.wait(lock, [this]() REQUIRES(m_mutex) { return m_pending || m_stopping; });
        // Looked at before m_pending, so a stop drops a waiting request.
        if (m_stopping)
            return;
        // Cleared before the reload starts: five requests during it set the flag again and cost
        // one more run, not five.
        m_pending = false;
        m_running = true;
        lock.unlock();
        m_reload();
        lock.lock();
        m_running = false;
    }
}

} // namespace service
