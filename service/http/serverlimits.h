#pragma once

#include "enumtable.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace service {

// The limits an operator sets to keep the service bounded.
enum class Limit {
    MaxHeadBytes,
    HeadTimeout,
    IdleTimeout,
    DrainTimeout,
    ExitWhenIdle,
    MaxConnections,
    MaxConnectionsPerClient,
    RateLimit,
    RateBurst,
    MaxDataBytes,
};
inline constexpr std::size_t LimitCount = std::size_t(Limit::MaxDataBytes) + 1;

struct LimitRow
{
    Limit limit;
    // The one name of the limit: its option without the dashes, its field in the log's lines and its
    // label in the metrics.
    std::string_view name;
};

inline constexpr std::array<LimitRow, LimitCount> Limits = {{
    {Limit::MaxHeadBytes, "max-head-bytes"},
    {Limit::HeadTimeout, "head-timeout"},
    {Limit::IdleTimeout, "idle-timeout"},
    {Limit::DrainTimeout, "drain-timeout"},
    {Limit::ExitWhenIdle, "exit-when-idle"},
    {Limit::MaxConnections, "max-connections"},
    {Limit::MaxConnectionsPerClient, "max-connections-per-client"},
    {Limit::RateLimit, "rate-limit"},
    {Limit::RateBurst, "rate-burst"},
    {Limit::MaxDataBytes, "max-data-bytes"},
}};
static_assert(quellory::RowsInEnumOrder(Limits, &LimitRow::limit), "a row for every limit, in the enum's order");

constexpr std::string_view LimitName(Limit limit) { return Limits[std::size_t(limit)].name; }
// The command-line option that sets the limit.
inline std::string LimitOption(Limit limit) { return "--" + std::string(LimitName(limit)); }

// What one client may hold of the server, so that slow, idle or many connections cannot wear it out.
struct ServerLimits
{
    std::uint32_t headBytes = 8 * 1024; // a longer request head is answered 431
    // From a request's first byte, or a new connection's opening, to the end of its head.
    std::chrono::milliseconds headTimeout{10'000};
    // A kept-alive connection waiting for the first byte of its next request.
    std::chrono::milliseconds idleTimeout{30'000};
    // Open at once; at the cap, the connection that has waited idle longest is closed to make room for
    // a new one, which is closed as soon as it is accepted when none waits idle.
    unsigned maxConnections = 4096;
    // Open at once from one client, keyed as the rate limit keys it; one more is closed as soon as it is accepted.
    unsigned maxConnectionsPerClient = 256;
    // From a stop to the end: the requests under way may finish within it, and are cut after it.
    std::chrono::milliseconds drainTimeout{10'000};
};

} // namespace service
