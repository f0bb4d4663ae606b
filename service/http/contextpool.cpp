#include "contextpool.h"

#include <thread>

namespace service {

ContextPool::ContextPool(unsigned threads)
{
    for (unsigned i = 0; i < threads; ++i) {
        // One thread each: Asio may leave out its locking.
        m_contexts.push_back(std::make_unique<boost::asio::io_context>(1));
        m_keepRunning.push_back(boost::asio::make_work_guard(*m_contexts.back()));
    }
}

void ContextPool::Run()
{
    std::vector<std::jthread> others;
    for (std::size_t i = 1; i < m_contexts.size(); ++i)
        others.emplace_back([&context = *m_contexts[i]] { context.run(); });
    m_contexts.front()->run();
}

void ContextPool::Stop()
{
    for (const auto &context : m_contexts)
        context->stop();
}

} // namespace service
