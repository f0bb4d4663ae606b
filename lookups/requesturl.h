#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lookups {

// The parts of an http or https URL that a request puts on the wire.
struct RequestUrl
{
    bool secure = false; // https
    std::string host;
    std::uint16_t port = 80;
    // Path, then "?" and the query when there is one, exactly as they stand in the URL
    // except that every code unit beyond ASCII became one "?".
    std::string target;
};

// The port that a URL of this scheme means when it names none.
constexpr std::uint16_t DefaultPort(bool secure) { return secure ? 443 : 80; }

// A letter, digit, ".", "-" or "_": what a host name or dotted address is made of.
bool IsHostCharacter(char16_t c);

// The port of "host:port": 1 to 65535 in at most five digits, or nothing.
std::optional<std::uint16_t> ParsePort(std::u16string_view digits);

// Splits "http[s]://host[:port][path][?query][#fragment]"; the fragment is dropped. Nothing for
// a malformed URL and for one holding CR, LF or NUL, which could not be sent as it stands.
std::optional<RequestUrl> ParseRequestUrl(std::u16string_view url);

} // namespace lookups
