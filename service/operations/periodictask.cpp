/*
 * Runs the task on its own thread between timed waits, which a stop cuts short.
 */
#include "periodictask.h"

namespace service {

PeriodicTask::PeriodicTask(std::chrono::milliseconds interval, std::function<void()> task)
    : m_thread([this, interval, task = std::move(task)] {
          std::unique_lock lock(m_mutex);
          while (!m_stopped.wait_for(lock, interval, [this] { return m_stopping; })) {
              // Unlocked while the task runs, so the destructor can set the flag; its join still
              // waits for that run to end.
              lock.unlock();
              task();
              lock.lock();
          }
      })
{
}

PeriodicTask::~PeriodicTask()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_stopped.notify_one();
    m_thread.join();
}

} // namespace service
