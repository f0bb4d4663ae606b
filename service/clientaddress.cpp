/*
 * Finds who sent a request by walking the X-Forwarded-For entries from right to left, from the
 * nearest proxy back towards the client. With the field "a, b, c" and only c trusted, c is passed
 * over and b is the answer; a is not looked at, since b may have made it up. A peer that is not
 * trusted ends the search before an entry is read.
 */
#include "clientaddress.h"

#include "ipv4address.h"

#include <algorithm>
#include <optional>

namespace service {

namespace {

std::string_view TrimSpaces(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// Text that does not parse counts as untrusted, so within a list it ends the walk.
bool IsTrusted(std::string_view address, std::span<const std::uint32_t> trustedProxies)
{
    const std::optional<std::uint32_t> parsed = ParseIpv4(address);
    return parsed && std::ranges::find(trustedProxies, *parsed) != trustedProxies.end();
}

} // namespace

std::string ClientAddress(std::string_view peer, std::span<const std::string_view> forwardedFor,
                          std::span<const std::uint32_t> trustedProxies)
{
    if (!IsTrusted(peer, trustedProxies))
        return std::string(peer);
    // Several fields read as one list joined by commas, the last field's entries rightmost.
    for (auto field = forwardedFor.rbegin(); field != forwardedFor.rend(); ++field) {
        std::string_view entries = *field;
        while (!entries.empty()) {
            const std::size_t comma = entries.rfind(',');
            const std::string_view entry =
                TrimSpaces(comma == std::string_view::npos ? entries : entries.substr(comma + 1));
            entries = comma == std::string_view::npos ? std::string_view{} : entries.substr(0, comma);
            if (IsTrusted(entry, trustedProxies))
                continue;
            // Only an entry that parses is handed on, so a header's free text never passes for an
            // address.
            return ParseIpv4(entry) ? std::string(entry) : std::string(peer);
        }
    }
    return std::string(peer);
}

} // namespace service
