#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lookups {

// The parts of an http URL that a request puts on the wire.
struct RequestUrl
{
    std::string host;
    std::uint16_t port = 80;
    // Path, then "?" and the query when there is one, exactly as they stand in the URL
    // except that every code unit beyond ASCII became one "?".
    std::string target;
};

// Splits "http://host[:port][path][?query][#fragment]"; the fragment is dropped. Nothing for
// a malformed URL and for one holding CR, LF or NUL, which could not be sent as it stands.
std::optional<RequestUrl> ParseRequestUrl(std::u16string_view url);

} // namespace lookups
