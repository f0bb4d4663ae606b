#include "contextpool.h"

#include <thread>

namespace service {

ContextPool::ContextPool(unsigned threads, std::function<void(std::string_view what)> failed)
    : m_failed(std::move(failed))
{
    for (unsigned i = 0; i < threads; ++i) {
        // One thread each: Asio may leave out its locking.
        m_contexts.push_back(std::make_unique<boost::asio::io_context>(1));
        m_keepRunning.push_back(boost::asio::make_work_guard(*m_contexts.back()));
    }
}

std::size_t ContextPool::IndexOf(const boost::asio::io_context &context) const
{
    std::size_t index = 0;
    while (index < m_contexts.size() && m_contexts[index].get() != &context)
        ++index;
    return index;
}

void ContextPool::Run()
{
    std::vector<std::jthread> others;
    for (std::size_t i = 1; i < m_contexts.size(); ++i)
        others.emplace_back([this, i] { RunContext(*m_contexts[i]); });
    RunContext(*m_contexts.front());
}

// A handler that throws has given up its own connection's state on the way out; the context is run
// again for everything else it holds, as Asio allows, rather than ending the thread or the process.
void ContextPool::RunContext(boost::asio::io_context &context)
{
    for (;;) {
        try {
            context.run();
            return;
        } catch (const std::exception &error) {
            m_failed(error.what());
        } catch (...) {
            m_failed("an exception that is no std::exception");
        }
    }
}

void ContextPool::Stop()
{
    for (const auto &context : m_contexts)
        context->stop();
}

} // namespace service
