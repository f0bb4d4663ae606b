#pragma once

// Which mutex guards which member, and which functions need it held, said in the code so that clang
// checks it at compile time (-Wthread-safety); other compilers read the annotations as nothing.
// std::mutex carries no annotations of its own in libstdc++: Mutex and MutexLock below do.

#include <mutex>

#if defined(__clang__)
#define QUELLORY_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define QUELLORY_THREAD_ANNOTATION(x)
#endif

#define CAPABILITY(x) QUELLORY_THREAD_ANNOTATION(capability(x))
#define SCOPED_CAPABILITY QUELLORY_THREAD_ANNOTATION(scoped_lockable)
#define GUARDED_BY(x) QUELLORY_THREAD_ANNOTATION(guarded_by(x))
#define REQUIRES(...) QUELLORY_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define EXCLUDES(...) QUELLORY_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
#define ACQUIRE(...) QUELLORY_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define RELEASE(...) QUELLORY_THREAD_ANNOTATION(release_capability(__VA_ARGS__))

namespace quellory {

class CAPABILITY("mutex") Mutex
{
public:
    void lock() ACQUIRE() { m_mutex.lock(); }
    void unlock() RELEASE() { m_mutex.unlock(); }

private:
    std::mutex m_mutex;
};

// Holds mutex from its making to its end, or between Unlock() and Lock() in between; a condition
// variable (std::condition_variable_any) may wait on it.
class SCOPED_CAPABILITY MutexLock
{
public:
    explicit MutexLock(Mutex &mutex) ACQUIRE(mutex) : m_mutex(mutex) { m_mutex.lock(); }
    ~MutexLock() RELEASE()
    {
        if (m_held)
            m_mutex.unlock();
    }
    MutexLock(const MutexLock &) = delete;
    MutexLock &operator=(const MutexLock &) = delete;

    void lock() ACQUIRE()
    {
        m_mutex.lock();
        m_held = true;
    }
    void unlock() RELEASE()
    {
        m_held = false;
        m_mutex.unlock();
    }

private:
    Mutex &m_mutex;
    bool m_held = true;
};

} // namespace quellory
