#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace service {

// The address that an X-Forwarded-For entry names, without its port: IPv4 ("192.0.2.1", with a port
// "192.0.2.1:80") or IPv6 ("2001:db8::1", in brackets "[2001:db8::1]", with a port "[2001:db8::1]:80"),
// in its usual text form. Nothing for anything else ("unknown", "_hidden").
std::optional<std::string> ForwardedAddress(std::string_view entry);

// The address of whoever sent a request: the connection's peer, unless the peer is one of the
// trusted proxies. Then it is the rightmost X-Forwarded-For entry that is no trusted proxy itself,
// since only the entries that trusted proxies appended can be believed. An entry that names no
// address ends the walk with the peer, as does the lack of any entry.
// forwardedFor holds the values of every X-Forwarded-For field in the order they came.
std::string ClientAddress(std::string_view peer, std::span<const std::string_view> forwardedFor,
                          std::span<const std::uint32_t> trustedProxies);

// What the rate limit counts a client by: its address, or for IPv6 the /64 that holds it, since one
// end site gets a /64 and can send from any address in it.
std::string RateLimitKey(std::string_view clientAddress);

// Whether a connection's peer is this host itself: 127.0.0.0/8, ::1, or 127.0.0.0/8 mapped into IPv6.
bool IsLoopback(std::string_view peer);

// Whose share of the connections a connection from peer counts against: the peer's rate limit key,
// or none (empty) for a trusted proxy, which brings many clients; the total cap bounds those.
std::string ConnectionClientKey(std::string_view peer, std::span<const std::uint32_t> trustedProxies);

} // namespace service
