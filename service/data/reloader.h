#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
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

private:
    void Run();

    std::function<void()> m_reload;
    std::mutex m_mutex;
    std::condition_variable m_requested;
    bool m_pending = false;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace service
