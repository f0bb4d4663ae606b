/*
 * Keeps count of the open connections, in total and by client, and tracks in shards what each is
 * doing. A connection is admitted, attached, then switches between waiting and busy until it
 * leaves; a full registry makes room by evicting an idle one. The counts are under m_mutex, the
 * lists under each shard's own lock, so a change of state locks one shard only. Where both are
 * needed, m_mutex is taken first; the other order could deadlock.
 */
#include "connectionregistry.h"

#include <algorithm>
#include <optional>

namespace service {

ConnectionRegistry::ConnectionRegistry(unsigned maxTotal, unsigned maxPerClient, std::size_t shards)
    : m_maxTotal(maxTotal), m_maxPerClient(maxPerClient), m_shards(std::max<std::size_t>(shards, 1))
{
}

std::variant<ConnectionRegistry::Admission, ConnectionLimit> ConnectionRegistry::Admit(const std::string &client,
                                                                                       std::size_t shard)
{
    const quellory::MutexLock lock(m_mutex);
    // An empty client is held to the total cap alone. The share is checked before the cap, so that
    // a client refused for it costs no idle connection its place.
    if (!client.empty()) {
        const auto held = m_byClient.find(client);
        if (held != m_byClient.end() && held->second >= m_maxPerClient)
            return ConnectionLimit::ClientShare;
    }
    // The id carries its shard: with 4 shards, number 5 on shard 2 gives 22, and 22 modulo 4 is 2
    // again. This needs shard to be below the shard count.
    Admission admission{m_nextNumber++ * m_shards.size() + shard, {}};
    // It counts as open until it has gone, and no request of its own is served meanwhile.
    if (m_open >= m_maxTotal && !EvictLongestIdle(admission))
        return ConnectionLimit::TotalCap;
    ++m_open;
    if (!client.empty())
        ++m_byClient[client];
    Shard &own = ShardOf(admission.id);
    const quellory::MutexLock shardLock(own.mutex);
    own.byId.emplace(admission.id, own.others.insert(own.others.end(), {admission.id, {}, State::Busy}));
    return admission;
}

bool ConnectionRegistry::EvictLongestIdle(Admission &admission)
{
    // Each shard is looked at under its own lock, one after the other: the one found may have become
    // busy or gone before its shard is locked again, and is then looked for anew.
    for (;;) {
        std::optional<std::pair<Id, std::chrono::steady_clock::time_point>> longest;
        for (Shard &shard : m_shards) {
            const quellory::MutexLock shardLock(shard.mutex);
            if (!shard.idle.empty() && (!longest || shard.idle.front().idleSince < longest->second))
                longest.emplace(shard.idle.front().id, shard.idle.front().idleSince);
        }
        if (!longest)
            return false;
        Shard &shard = ShardOf(longest->first);
        const quellory::MutexLock shardLock(shard.mutex);
        if (shard.idle.empty() || shard.idle.front().id != longest->first)
            continue;
        // The close function is copied for the caller to run, not called under these locks.
        admission.evict = [close = shard.idle.front().close] { close(Closing::ToMakeRoom); };
        shard.Move(shard.idle.begin(), State::Evicted);
        return true;
    }
}

// Due before the connection first waits, since an eviction or a drain copies the close function of
// a waiting connection.
void ConnectionRegistry::Attach(Id id, Close close)
{
    Shard &shard = ShardOf(id);
    const quellory::MutexLock lock(shard.mutex);
    shard.byId.at(id)->close = std::move(close);
}

// client must be the text given to Admit, or the wrong share shrinks. True for the connection
// whose going empties the registry during a drain.
bool ConnectionRegistry::Leave(Id id, const std::string &client)
{
    const auto now = std::chrono::steady_clock::now();
    const quellory::MutexLock lock(m_mutex);
    --m_open;
    m_lastLeft = now;
    if (!client.empty()) {
        // Erased at zero, so the map holds only clients with open connections.
        const auto held = m_byClient.find(client);
        if (held != m_byClient.end() && --held->second == 0)
            m_byClient.erase(held);
    }
    Shard &shard = ShardOf(id);
    {
        const quellory::MutexLock shardLock(shard.mutex);
        if (const auto found = shard.byId.find(id); found != shard.byId.end()) {
            shard.ListOf(found->second->state).erase(found->second);
            shard.byId.erase(found);
        }
    }
    return m_open == 0 && m_draining;
}

bool ConnectionRegistry::Waiting(Id id, Awaited awaited)
{
    const bool idle = awaited == Awaited::NextRequest;
    const auto now = idle ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point();
    Shard &shard = ShardOf(id);
    const quellory::MutexLock lock(shard.mutex);
    // StartDraining() sets the flag before it takes this lock: one of the two sees the other.
    const auto node = shard.byId.at(id);
    if (m_draining || node->state == State::Evicted)
        return false;
    node->idleSince = now;
    shard.Move(node, idle ? State::Idle : State::WaitingFirst);
    return true;
}

// The shard's lock decides between a request and an eviction that come together: if the eviction
// was first, this gives false and the request is not to be served.
bool ConnectionRegistry::BecameBusy(Id id)
{
    Shard &shard = ShardOf(id);
    const quellory::MutexLock lock(shard.mutex);
    const auto node = shard.byId.at(id);
    if (node->state == State::Evicted)
        return false;
    shard.Move(node, State::Busy);
    return true;
}

ConnectionRegistry::Drain ConnectionRegistry::StartDraining()
{
    const quellory::MutexLock lock(m_mutex);
    m_draining = true;
    Drain drain{{}, m_open == 0};
    for (Shard &shard : m_shards) {
        const quellory::MutexLock shardLock(shard.mutex);
        for (ConnectionList *list : {&shard.idle, &shard.others}) {
            for (Connection &connection : *list) {
                // Evicted connections are passed over, as their close function went out with the
                // admission that displaced them.
                if (connection.state == State::WaitingFirst || connection.state == State::Idle)
                    drain.closeWaiting.push_back(connection.close);
                if (connection.state != State::Evicted)
                    connection.state = State::Busy;
            }
        }
        // The states were set to Busy above, so each node's state still names the list it is in,
        // which Move and Leave rely on.
        shard.others.splice(shard.others.end(), shard.idle);
    }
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

void ConnectionRegistry::Shard::Move(ConnectionList::iterator node, State state)
{
    // Splicing relinks the node without copying it, so the iterators in byId stay valid. The state
    // is set last because the old one names the list to take it from.
    ListOf(state).splice(ListOf(state).end(), ListOf(node->state), node);
    node->state = state;
}

} // namespace service
