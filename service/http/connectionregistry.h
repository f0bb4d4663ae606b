#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace service {

// Which connections are open, from which client, and which of them wait idle for their next request,
// so that the connection cap is shared fairly: one client holds at most its own share, and at the
// total cap the connection that has waited idle longest makes room for a new one. Any thread may call.
class ConnectionRegistry
{
public:
    using Id = std::uint64_t;

    // maxPerClient bounds the connections of each client key; an empty key is bound by the total alone.
    ConnectionRegistry(unsigned maxTotal, unsigned maxPerClient);

    struct Admission
    {
        Id id;
        // Set at the total cap: closes the connection that has waited idle longest, to make room.
        std::function<void()> evict;
    };

    // Registers a new connection of client, or refuses it: nothing when the client holds its share,
    // or when the total cap is reached with no connection idle.
    std::optional<Admission> Admit(const std::string &client);

    // The connection ended, however.
    void Leave(Id id, const std::string &client);

    // The connection waits for its next request; close is how to end it to make room.
    void BecameIdle(Id id, std::function<void()> close);
    // The connection's next request began.
    void BecameBusy(Id id);

private:
    using IdleList = std::list<std::pair<Id, std::function<void()>>>;

    // Takes the connection off the idle list, if it is there; the caller holds the lock.
    void ForgetIdle(Id id);

    const unsigned m_maxTotal;
    const unsigned m_maxPerClient;
    std::mutex m_mutex;
    unsigned m_open = 0;
    Id m_nextId = 0;
    std::unordered_map<std::string, unsigned> m_byClient;
    // Oldest idle first.
    IdleList m_idle;
    std::unordered_map<Id, IdleList::iterator> m_idleById;
};

} // namespace service
