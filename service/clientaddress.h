#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace service {

// The address of whoever sent a request: the connection's peer, unless the peer is one of the
// trusted proxies. Then it is the rightmost X-Forwarded-For entry that is no trusted proxy itself,
// since only the entries that trusted proxies appended can be believed; the peer again when that
// entry is not dotted IPv4 or there is none.
// forwardedFor holds the values of every X-Forwarded-For field in the order they came.
std::string ClientAddress(std::string_view peer, std::span<const std::string_view> forwardedFor,
                          std::span<const std::uint32_t> trustedProxies);

} // namespace service
