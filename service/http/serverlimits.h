#pragma once

#include <chrono>
#include <cstdint>

namespace service {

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
