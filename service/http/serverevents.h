#pragma once

#include <chrono>
#include <cstddef>
#include <string_view>

namespace service {

// The limits for which the server closes or turns away a connection.
enum class ConnectionLimit {
    ClientShare,  // one client holds its share of the connections: a new one is closed at once
    TotalCap,     // the total cap is reached with none idle: a new one is closed at once
    EvictedAtCap, // an idle connection closed to make room for a new one at the total cap
    HeadTimeout,  // a request head, or a new connection's first, did not come whole in time
    IdleTimeout,  // a kept-alive connection waited too long for its next request
};
inline constexpr std::size_t ConnectionLimitCount = std::size_t(ConnectionLimit::IdleTimeout) + 1;

// What failed on the server's side of a connection, with no limit of its own to blame.
enum class ServerFailure {
    Accept, // taking a new connection: accepting pauses, the longer the more often it fails in a row
    Read,   // reading a request, other than by the client's closing or a time-out
    Write,  // writing an answer
    Work,   // what a connection's work threw: that connection was answered 500 if it could, and closed
};
inline constexpr std::size_t ServerFailureCount = std::size_t(ServerFailure::Work) + 1;

// What the server tells whoever watches it: for counts and log lines. Called from any serving
// thread, so every implementation must be safe to share; none may block. By itself it hears nothing.
class ServerEvents
{
public:
    virtual ~ServerEvents() = default;

    // A response was made to a request for target (empty when no request head could be read),
    // from client (the connection's share key), handling having taken that long.
    virtual void Answered([[maybe_unused]] std::string_view target, [[maybe_unused]] unsigned status,
                          [[maybe_unused]] std::string_view client,
                          [[maybe_unused]] std::chrono::steady_clock::duration handling)
    {
    }
    virtual void ConnectionOpened() {}
    virtual void ConnectionClosed() {}
    virtual void ConnectionLimited([[maybe_unused]] ConnectionLimit limit, [[maybe_unused]] std::string_view client) {}
    // Something failed, for the connection of client (its share key; empty for accepting, which has
    // no connection yet); reason as the system or the exception says it. The server goes on.
    virtual void Failed([[maybe_unused]] ServerFailure failure, [[maybe_unused]] std::string_view client,
                        [[maybe_unused]] std::string_view reason)
    {
    }
};

} // namespace service
