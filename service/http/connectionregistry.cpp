#include "connectionregistry.h"

namespace service {

ConnectionRegistry::ConnectionRegistry(unsigned maxTotal, unsigned maxPerClient)
    : m_maxTotal(maxTotal), m_maxPerClient(maxPerClient)
{
}

std::variant<ConnectionRegistry::Admission, ConnectionLimit> ConnectionRegistry::Admit(const std::string &client)
{
    const quellory::MutexLock lock(m_mutex);
    if (!client.empty()) {
        const auto held = m_byClient.find(client);
        if (held != m_byClient.end() && held->second >= m_maxPerClient)
            return ConnectionLimit::ClientShare;
    }
    Admission admission{m_nextId++, {}};
    if (m_open >= m_maxTotal) {
        if (m_idle.empty())
            return ConnectionLimit::TotalCap;
        // It counts as open until it has gone, and no request of its own is served meanwhile.
        admission.evict = [close = m_idle.front().close] { close(Closing::ToMakeRoom); };
        Move(m_idle.front().id, State::Evicted);
    }
    ++m_open;
    if (!client.empty())
        ++m_byClient[client];
    m_byId.emplace(admission.id, m_others.insert(m_others.end(), {admission.id, {}, State::Busy}));
    return admission;
}

void ConnectionRegistry::Attach(Id id, Close close)
{
    const quellory::MutexLock lock(m_mutex);
    m_byId.at(id)->close = std::move(close);
}

bool ConnectionRegistry::Leave(Id id, const std::string &client)
{
    const auto now = std::chrono::steady_clock::now();
    const quellory::MutexLock lock(m_mutex);
    --m_open;
    m_lastLeft = now;
    if (!client.empty()) {
        const auto held = m_byClient.find(client);
        if (held != m_byClient.end() && --held->second == 0)
            m_byClient.erase(held);
    }
    if (const auto found = m_byId.find(id); found != m_byId.end()) {
        ListOf(found->second->state).erase(found->second);
        m_byId.erase(found);
    }
    return m_open == 0 && m_draining;
}

bool ConnectionRegistry::Waiting(Id id, Awaited awaited)
{
    const quellory::MutexLock lock(m_mutex);
    if (m_draining || m_byId.at(id)->state == State::Evicted)
        return false;
    Move(id, awaited == Awaited::NextRequest ? State::Idle : State::WaitingFirst);
    return true;
}

bool ConnectionRegistry::BecameBusy(Id id)
{
    const quellory::MutexLock lock(m_mutex);
    if (m_byId.at(id)->state == State::Evicted)
        return false;
    Move(id, State::Busy);
    return true;
}

ConnectionRegistry::Drain ConnectionRegistry::StartDraining()
{
    const quellory::MutexLock lock(m_mutex);
    m_draining = true;
    Drain drain{{}, m_open == 0};
    for (ConnectionList *list : {&m_idle, &m_others}) {
        for (Connection &connection : *list) {
            if (connection.state == State::WaitingFirst || connection.state == State::Idle)
                drain.closeWaiting.push_back(connection.close);
            if (connection.state != State::Evicted)
                connection.state = State::Busy;
        }
    }
    m_others.splice(m_others.end(), m_idle);
    return drain;
}

std::size_t ConnectionRegistry::OpenCount() const
{
    const quellory::MutexLock lock(m_mutex);
    return m_open;
}

std::chrono::steady_clock::time_point ConnectionRegistry::LastLeft() const
{
    const quellory::MutexLock lock(m_mutex);
    return m_lastLeft;
}

void ConnectionRegistry::Move(Id id, State state)
{
    const auto node = m_byId.at(id);
    ListOf(state).splice(ListOf(state).end(), ListOf(node->state), node);
    node->state = state;
}

} // namespace service
