#pragma once

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include <functional>
#include <memory>
#include <string_view>
#include <vector>

namespace service {

// The threads that serve: each runs an I/O context of its own, so that a connection's handlers,
// all on one context, run one after another without a strand's locking.
class ContextPool
{
public:
    // failed hears what a handler threw; its context then goes on running the others.
    ContextPool(unsigned threads, std::function<void(std::string_view what)> failed);
    ContextPool(const ContextPool &) = delete;
    ContextPool &operator=(const ContextPool &) = delete;

    // Where the listener and the server's own timers run.
    boost::asio::io_context &First() { return *m_contexts.front(); }
    // The context for the next new connection; only from the first context's thread. Each context's
    // turn lasts until a connection is taken on it (Took()), so that an accept that finds the queue
    // empty does not skip it: one client after another would otherwise all land on one thread.
    boost::asio::io_context &Next() { return *m_contexts[m_next % m_contexts.size()]; }
    void Took() { ++m_next; }
    // Which of the contexts, counted from the first, context is.
    std::size_t IndexOf(const boost::asio::io_context &context) const;

    // Runs every context, the first on the calling thread, until Stop().
    void Run();
    // From any thread; what is still pending is dropped when the pool is destroyed.
    void Stop();

private:
    void RunContext(boost::asio::io_context &context);

    using WorkGuard = boost::asio::executor_work_guard<boost::asio::io_context::executor_type>;

    std::vector<std::unique_ptr<boost::asio::io_context>> m_contexts;
    std::vector<WorkGuard> m_keepRunning;
    std::function<void(std::string_view what)> m_failed;
    std::size_t m_next = 0;
};

} // namespace service
