#pragma once

#include "serverevents.h"
#include "threadsafety.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <list>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

namespace service {

// Why a waiting connection is closed.
enum class Closing {
    AtStop,     // the server stops: one whose request has come is still served
    ToMakeRoom, // evicted at the total cap: never served again, even when its next request has come
};

// What a waiting connection waits for.
enum class Awaited {
    FirstRequest, // a new connection's: usually on its way
    NextRequest,  // a kept-alive connection's, after an answer: it may make room at the cap
};

// Which connections are open, from which client, and which of them wait for a request, so that the
// connection cap is shared fairly (one client holds at most its own share, and at the total cap the
// connection that has waited idle longest makes room for a new one) and so that a stop can close
// every waiting connection at once. Any thread may call.
// Each serving thread's connections are kept in a shard of their own, so that what a request does
// here (Waiting, BecameBusy) takes a lock and touches memory that no other thread does, but for
// the rare admission at the cap.
class ConnectionRegistry
{
public:
    using Id = std::uint64_t;

    // maxPerClient bounds the connections of each client key; an empty key is bound by the total alone.
    ConnectionRegistry(unsigned maxTotal, unsigned maxPerClient, std::size_t shards = 1);

    // How a waiting connection is closed, for either reason.
    using Close = std::function<void(Closing why)>;

    struct Admission
    {
        Id id;
        // Set at the total cap: closes the connection that has waited idle longest, to make room.
        std::function<void()> evict;
    };

    // Registers a new connection of client in shard (below the count given at the making), or refuses
    // it with the limit it meets: the client holds its share, or the total cap is reached with no
    // connection idle. An evicted connection counts among the open ones until it has left, and is
    // never chosen twice.
    std::variant<Admission, ConnectionLimit> Admit(const std::string &client, std::size_t shard = 0);

    // How to close the connection when it waits and must make room at the cap or give way to a stop;
    // given once, before it first waits.
    void Attach(Id id, Close close);

    // The connection ended, however. True when it was the last one of a draining server.
    bool Leave(Id id, const std::string &client);

    // The connection waits for a request. Only one that waits for its next request may be closed to
    // make room at the cap. False when the server drains or the connection was evicted: it is to
    // close now.
    bool Waiting(Id id, Awaited awaited);
    // The connection's next request began. False when it was evicted: it is to close unserved.
    bool BecameBusy(Id id);

    // From now on no connection may wait. Gives the close of each one that waits now, and whether
    // none is open at all.
    struct Drain
    {
        std::vector<Close> closeWaiting;
        bool noneOpen;
    };
    Drain StartDraining();
    bool Draining() const { return m_draining.load(std::memory_order_acquire); }

    std::size_t OpenCount() const;
    // When a connection last ended; the epoch before any has.
    std::chrono::steady_clock::time_point LastLeft() const;

private:
    enum class State {
        Busy,         // reading or answering a request, or not yet waiting
        WaitingFirst, // new, waiting for its first request
        Idle,         // waiting after a request: it may make room at the cap
        Evicted,      // closed to make room at the cap, and going
    };
    struct Connection
    {
        Id id;
        Close close;
        State state = State::Busy;
        // When it last began to wait idle: which shard's longest idle has waited longest.
        std::chrono::steady_clock::time_point idleSince{};
    };
    // Each connection keeps its node for life, moved between the lists as it waits and works, so
    // that a request costs no allocation here.
    using ConnectionList = std::list<Connection>;

    // One serving thread's connections; alone on its cache lines.
    struct alignas(64) Shard
    {
        quellory::Mutex mutex;
        // Idle ones, oldest first.
        ConnectionList idle GUARDED_BY(mutex);
        // The busy and the new.
        ConnectionList others GUARDED_BY(mutex);
        std::unordered_map<Id, ConnectionList::iterator> byId GUARDED_BY(mutex);

        // The list a connection in state is on.
        ConnectionList &ListOf(State state) REQUIRES(mutex) { return state == State::Idle ? idle : others; }
        // Puts the connection in state, at the end of its list.
        void Move(ConnectionList::iterator node, State state) REQUIRES(mutex);
    };

    Shard &ShardOf(Id id) { return m_shards[id % m_shards.size()]; }
    // Evicts the connection of all the shards that has waited idle longest; false when none is idle.
    // The caller holds m_mutex, so that no other admission evicts meanwhile.
    bool EvictLongestIdle(Admission &admission) REQUIRES(m_mutex);

    const unsigned m_maxTotal;
    const unsigned m_maxPerClient;
    mutable quellory::Mutex m_mutex;
    std::atomic<bool> m_draining = false;
    unsigned m_open GUARDED_BY(m_mutex) = 0;
    std::chrono::steady_clock::time_point m_lastLeft GUARDED_BY(m_mutex);
    Id m_nextNumber GUARDED_BY(m_mutex) = 0;
    std::unordered_map<std::string, unsigned> m_byClient GUARDED_BY(m_mutex);
    // A connection's id tells its shard: the id modulo their count.
    std::vector<Shard> m_shards;
};

} // namespace service
