#include "connectionregistry.h"

namespace service {

ConnectionRegistry::ConnectionRegistry(unsigned maxTotal, unsigned maxPerClient)
    : m_maxTotal(maxTotal), m_maxPerClient(maxPerClient)
{
}

std::optional<ConnectionRegistry::Admission> ConnectionRegistry::Admit(const std::string &client)
{
    const std::lock_guard lock(m_mutex);
    if (!client.empty()) {
        const auto held = m_byClient.find(client);
        if (held != m_byClient.end() && held->second >= m_maxPerClient)
            return std::nullopt;
    }
    Admission admission{m_nextId++, {}};
    if (m_open >= m_maxTotal) {
        if (m_idle.empty())
            return std::nullopt;
        // It counts as open until it has gone; meanwhile the total stands one over the cap.
        admission.evict = std::move(m_idle.front().second);
        m_idleById.erase(m_idle.front().first);
        m_idle.pop_front();
    }
    ++m_open;
    if (!client.empty())
        ++m_byClient[client];
    return admission;
}

void ConnectionRegistry::Leave(Id id, const std::string &client)
{
    const std::lock_guard lock(m_mutex);
    --m_open;
    if (!client.empty()) {
        const auto held = m_byClient.find(client);
        if (held != m_byClient.end() && --held->second == 0)
            m_byClient.erase(held);
    }
    ForgetIdle(id);
}

void ConnectionRegistry::BecameIdle(Id id, std::function<void()> close)
{
    const std::lock_guard lock(m_mutex);
    ForgetIdle(id);
    m_idleById.emplace(id, m_idle.insert(m_idle.end(), {id, std::move(close)}));
}

void ConnectionRegistry::BecameBusy(Id id)
{
    const std::lock_guard lock(m_mutex);
    ForgetIdle(id);
}

void ConnectionRegistry::ForgetIdle(Id id)
{
    if (const auto idle = m_idleById.find(id); idle != m_idleById.end()) {
        m_idle.erase(idle->second);
        m_idleById.erase(idle);
    }
}

} // namespace service
