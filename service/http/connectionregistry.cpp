#include "connectionregistry.h"

namespace service {

ConnectionRegistry::ConnectionRegistry(unsigned maxTotal, unsigned maxPerClient)
    : m_maxTotal(maxTotal), m_maxPerClient(maxPerClient)
{
}

std::variant<ConnectionRegistry::Admission, ConnectionLimit> ConnectionRegistry::Admit(const std::string &client)
{
    const std::lock_guard lock(m_mutex);
    if (!client.empty()) {
        const auto held = m_byClient.find(client);
        if (held != m_byClient.end() && held->second >= m_maxPerClient)
            return ConnectionLimit::ClientShare;
    }
    Admission admission{m_nextId++, {}};
    if (m_open >= m_maxTotal) {
        if (m_idle.empty())
            return ConnectionLimit::TotalCap;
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

bool ConnectionRegistry::Leave(Id id, const std::string &client)
{
    const std::lock_guard lock(m_mutex);
    --m_open;
    if (!client.empty()) {
        const auto held = m_byClient.find(client);
        if (held != m_byClient.end() && --held->second == 0)
            m_byClient.erase(held);
    }
    ForgetWaiting(id);
    return m_open == 0 && m_draining;
}

bool ConnectionRegistry::Waiting(Id id, bool answeredBefore, std::function<void()> close)
{
    const std::lock_guard lock(m_mutex);
    if (m_draining)
        return false;
    ForgetWaiting(id);
    if (answeredBefore)
        m_idleById.emplace(id, m_idle.insert(m_idle.end(), {id, std::move(close)}));
    else
        m_new.emplace(id, std::move(close));
    return true;
}

void ConnectionRegistry::BecameBusy(Id id)
{
    const std::lock_guard lock(m_mutex);
    ForgetWaiting(id);
}

ConnectionRegistry::Drain ConnectionRegistry::StartDraining()
{
    const std::lock_guard lock(m_mutex);
    m_draining = true;
    Drain drain{{}, m_open == 0};
    for (auto &[id, close] : m_idle)
        drain.closeWaiting.push_back(std::move(close));
    for (auto &[id, close] : m_new)
        drain.closeWaiting.push_back(std::move(close));
    m_idle.clear();
    m_idleById.clear();
    m_new.clear();
    return drain;
}

std::size_t ConnectionRegistry::OpenCount() const
{
    const std::lock_guard lock(m_mutex);
    return m_open;
}

void ConnectionRegistry::ForgetWaiting(Id id)
{
    if (const auto idle = m_idleById.find(id); idle != m_idleById.end()) {
        m_idle.erase(idle->second);
        m_idleById.erase(idle);
    }
    m_new.erase(id);
}

} // namespace service
