#pragma once

#include <chrono>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace service {

// A field of a request head: its name as it came, and its value.
using HeaderField = std::pair<std::string_view, std::string_view>;

// What the routes see of a request; the views live as long as the request.
struct ServiceRequest
{
    std::string_view method;
    std::string_view target;
    std::string_view peer;                         // the connection's remote address, without port
    std::span<const HeaderField> headers;          // those of one name in the order they came
    std::chrono::steady_clock::time_point arrival; // when its head was read whole
    // The client key of the connection (ConnectionClientKey), made once when it opened: the peer's rate
    // limit key, or empty when the peer is a trusted proxy, or when the server was given no such key.
    std::string_view connectionClient{};
};

struct ServiceResponse
{
    unsigned status = 404;
    std::string_view contentType; // a text that lasts, as a constant does; no Content-Type field when empty
    std::string body;
    unsigned retryAfter = 0; // seconds for a Retry-After field; none when 0
    // The value of a RateLimit-Policy field, the rate a client is held to ("50;w=1": 50 requests in a
    // window of 1 s); none when empty.
    std::string rateLimitPolicy{};
};

using RequestHandler = std::function<ServiceResponse(const ServiceRequest &)>;

} // namespace service
