#pragma once

#include <chrono>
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
    // No file descriptor was free to accept with; said once for each stretch of it.
    virtual void OutOfDescriptors() {}
    // A connection's work threw what: that connection was closed, the server goes on.
    virtual void WorkFailed([[maybe_unused]] std::string_view what) {}
};

} // namespace service
