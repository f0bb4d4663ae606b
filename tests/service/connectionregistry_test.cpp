// The connection registry driven step by step, as the server's connections drive it, with no socket
// and no clock.
#include "connectionregistry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace service;

namespace {

// A registry whose connections record how they were told to close.
class Registry
{
public:
    Registry(unsigned maxTotal, unsigned maxPerClient, std::size_t shards = 1)
        : m_registry(maxTotal, maxPerClient, shards)
    {
    }

    // Admits a connection of client to shard and attaches its close; its id, or the limit it met.
    std::variant<ConnectionRegistry::Id, ConnectionLimit> Open(const std::string &client, std::size_t shard = 0)
    {
        auto admission = m_registry.Admit(client, shard);
        if (const ConnectionLimit *limit = std::get_if<ConnectionLimit>(&admission))
            return *limit;
        auto &[id, evict] = std::get<ConnectionRegistry::Admission>(admission);
        m_registry.Attach(id, [this, id = id](Closing why) { closes.push_back({id, why}); });
        if (evict)
            evict();
        return id;
    }

    ConnectionRegistry::Id OpenOrFail(const std::string &client, std::size_t shard = 0)
    {
        const auto opened = Open(client, shard);
        EXPECT_TRUE(std::holds_alternative<ConnectionRegistry::Id>(opened)) << client;
        return std::holds_alternative<ConnectionRegistry::Id>(opened) ? std::get<ConnectionRegistry::Id>(opened) : 0;
    }

    // A connection that has answered a request and waits for the next.
    ConnectionRegistry::Id OpenIdle(const std::string &client, std::size_t shard = 0)
    {
        const ConnectionRegistry::Id id = OpenOrFail(client, shard);
        EXPECT_TRUE(m_registry.Waiting(id, Awaited::FirstRequest));
        EXPECT_TRUE(m_registry.BecameBusy(id));
        EXPECT_TRUE(m_registry.Waiting(id, Awaited::NextRequest));
        return id;
    }

    ConnectionRegistry &Get() { return m_registry; }

    struct Closed
    {
        ConnectionRegistry::Id id;
        Closing why;
        bool operator==(const Closed &) const = default;
    };
    std::vector<Closed> closes;

private:
    ConnectionRegistry m_registry;
};

TEST(ConnectionRegistry, RefusesPastAClientsShareAndPastTheCapWithNoneIdle)
{
    Registry registry(3, 2);
    registry.OpenOrFail("a");
    registry.OpenOrFail("a");
    EXPECT_EQ(registry.Open("a"),
              (std::variant<ConnectionRegistry::Id, ConnectionLimit>(ConnectionLimit::ClientShare)));
    // A proxy's connections, keyed by no client, are bound by the total alone.
    registry.OpenOrFail("");
    EXPECT_EQ(registry.Open(""), (std::variant<ConnectionRegistry::Id, ConnectionLimit>(ConnectionLimit::TotalCap)));
    EXPECT_EQ(registry.Get().OpenCount(), 3u);
    EXPECT_TRUE(registry.closes.empty());
}

// At the cap the connection idle longest makes room; a new one waiting for its first request never does.
TEST(ConnectionRegistry, EvictsTheLongestIdleAtTheCap)
{
    Registry registry(3, 10);
    const auto first = registry.OpenIdle("a");
    const auto second = registry.OpenIdle("b");
    const auto fresh = registry.OpenOrFail("c");
    EXPECT_TRUE(registry.Get().Waiting(fresh, Awaited::FirstRequest));

    const auto newcomer = registry.OpenOrFail("d");
    EXPECT_EQ(registry.closes, (std::vector<Registry::Closed>{{first, Closing::ToMakeRoom}}));
    registry.OpenOrFail("e");
    EXPECT_EQ(registry.closes,
              (std::vector<Registry::Closed>{{first, Closing::ToMakeRoom}, {second, Closing::ToMakeRoom}}));
    // Nothing idle is left: the next is refused, and the new connection keeps its place.
    EXPECT_EQ(registry.Open("f"), (std::variant<ConnectionRegistry::Id, ConnectionLimit>(ConnectionLimit::TotalCap)));
    EXPECT_NE(newcomer, first);
}

// Each serving thread's connections are kept apart, but the cap is one: the connection idle longest
// of them all makes room, whichever thread serves it, and the client's share counts them all.
TEST(ConnectionRegistry, EvictsTheLongestIdleOfEveryThreadAtTheCap)
{
    Registry registry(3, 2, 2);
    const auto first = registry.OpenIdle("a", 1);
    const auto second = registry.OpenIdle("b", 0);
    const auto third = registry.OpenIdle("a", 1);
    EXPECT_EQ(registry.Open("a", 0),
              (std::variant<ConnectionRegistry::Id, ConnectionLimit>(ConnectionLimit::ClientShare)));

    registry.OpenOrFail("c", 0);
    EXPECT_EQ(registry.closes, (std::vector<Registry::Closed>{{first, Closing::ToMakeRoom}}));
    // Thread 0's became busy, then idle again: it has waited least now, and thread 1's other longest.
    EXPECT_TRUE(registry.Get().BecameBusy(second) && registry.Get().Waiting(second, Awaited::NextRequest));
    registry.OpenOrFail("d", 1);
    EXPECT_EQ(registry.closes,
              (std::vector<Registry::Closed>{{first, Closing::ToMakeRoom}, {third, Closing::ToMakeRoom}}));
    EXPECT_EQ(registry.Get().OpenCount(), 5u);
}

// An evicted connection whose next request came before its close is not served, and is counted
// until it has gone.
TEST(ConnectionRegistry, AnEvictedConnectionIsNeverServedAgain)
{
    Registry registry(2, 10);
    const auto evicted = registry.OpenIdle("a");
    const auto other = registry.OpenIdle("b");
    registry.OpenOrFail("c");
    ASSERT_EQ(registry.closes, (std::vector<Registry::Closed>{{evicted, Closing::ToMakeRoom}}));
    EXPECT_FALSE(registry.Get().BecameBusy(evicted));
    EXPECT_FALSE(registry.Get().Waiting(evicted, Awaited::NextRequest));
    EXPECT_EQ(registry.Get().OpenCount(), 3u);
    // Still going, it is not chosen again: the next newcomer takes the other idle one's place.
    registry.OpenOrFail("d");
    EXPECT_EQ(registry.closes,
              (std::vector<Registry::Closed>{{evicted, Closing::ToMakeRoom}, {other, Closing::ToMakeRoom}}));
    EXPECT_FALSE(registry.Get().Leave(evicted, "a"));
    EXPECT_FALSE(registry.Get().Leave(other, "b"));
    EXPECT_EQ(registry.Get().OpenCount(), 2u);
}

// A stop closes what waits, as a stop does (a request that came is still served), and tells when
// the last connection has left.
TEST(ConnectionRegistry, DrainingClosesTheWaitingAndTellsWhenTheLastLeaves)
{
    Registry registry(10, 10);
    const auto idle = registry.OpenIdle("a");
    const auto busy = registry.OpenOrFail("b");
    const auto fresh = registry.OpenOrFail("c");
    EXPECT_TRUE(registry.Get().Waiting(fresh, Awaited::FirstRequest));

    ConnectionRegistry::Drain drain = registry.Get().StartDraining();
    EXPECT_FALSE(drain.noneOpen);
    for (const auto &close : drain.closeWaiting)
        close(Closing::AtStop);
    EXPECT_EQ(registry.closes, (std::vector<Registry::Closed>{{idle, Closing::AtStop}, {fresh, Closing::AtStop}}));
    EXPECT_FALSE(registry.Get().Waiting(busy, Awaited::NextRequest));
    EXPECT_FALSE(registry.Get().Leave(idle, "a"));
    EXPECT_FALSE(registry.Get().Leave(fresh, "c"));
    EXPECT_TRUE(registry.Get().Leave(busy, "b"));
}

} // namespace
