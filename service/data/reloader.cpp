#include "reloader.h"

namespace service {

Reloader::Reloader(std::function<void()> reload) : m_reload(std::move(reload)), m_thread([this] { Run(); }) {}

Reloader::~Reloader()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_requested.notify_one();
    m_thread.join();
}

void Reloader::Request()
{
    {
        const std::lock_guard lock(m_mutex);
        m_pending = true;
    }
    m_requested.notify_one();
}

void Reloader::Run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_requested.wait(lock, [this] { return m_pending || m_stopping; });
        if (m_stopping)
            return;
        m_pending = false;
        lock.unlock();
        m_reload();
        lock.lock();
    }
}

} // namespace service
