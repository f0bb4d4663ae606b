/*
 * Works out which client a connection or request belongs to and the key its limits are counted by.
 * Forwarded entries are consulted only when the peer is a trusted proxy, and are read from the
 * right until one names an address that is not trusted. Addresses taken from them are parsed and
 * formatted anew, so different spellings of one address end up as the same text.
 */
#include "clientaddress.h"

#include "ipaddress.h"
#include "ipv4address.h"
#include "protocoltext.h"

#include <algorithm>
#include <array>
#include <optional>

namespace service {

namespace {

// Checks only the form, one to five digits, since the port is dropped afterwards.
bool IsPort(std::string_view text)
{
    return !text.empty() && text.size() <= 5 && std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

// Compares parsed numbers rather than text; an address that ParseIpv4 cannot read is not trusted.
bool IsTrusted(std::string_view address, std::span<const std::uint32_t> trustedProxies)
{
    const std::optional<std::uint32_t> parsed = ParseIpv4(address);
    return parsed && std::ranges::find(trustedProxies, *parsed) != trustedProxies.end();
}

} // namespace

std::optional<std::string> ForwardedAddress(std::string_view entry)
{
    entry = quellory::TrimmedOws(entry);
    if (entry.starts_with('[')) {
        const std::size_t close = entry.find(']');
        if (close == std::string_view::npos)
            return std::nullopt;
        // After the bracket only nothing or a colon with a port may follow, so "[::1]x" is
        // refused.
        const std::string_view after = entry.substr(close + 1);
        if (!after.empty() && !(after.starts_with(':') && IsPort(after.substr(1))))
            return std::nullopt;
        // The length close - 1 leaves out both brackets: in "[::1]:80" close is 4, and the three
        // characters from index 1 are "::1".
        const auto address = ParseIpv6(entry.substr(1, close - 1));
        return address ? std::optional(FormatIpv6(*address)) : std::nullopt;
    }
    // One colon parts an IPv4 address from its port; more make an IPv6 address.
    const std::size_t colon = entry.find(':');
    if (colon != std::string_view::npos && entry.find(':', colon + 1) == std::string_view::npos) {
        if (!IsPort(entry.substr(colon + 1)))
            return std::nullopt;
        entry = entry.substr(0, colon);
    }
    if (const auto ipv4 = ParseIpv4(entry))
        return FormatIpv4(*ipv4);
    if (const auto ipv6 = ParseIpv6(entry))
        return FormatIpv6(*ipv6);
    return std::nullopt;
}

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
            const std::string_view entry = comma == std::string_view::npos ? entries : entries.substr(comma + 1);
            entries = comma == std::string_view::npos ? std::string_view{} : entries.substr(0, comma);
            const std::optional<std::string> address = ForwardedAddress(entry);
            // An entry that is no address ends the walk: skipping it would let a client pick its key.
            if (!address)
                return std::string(peer);
            if (!IsTrusted(*address, trustedProxies))
                return *address;
        }
    }
    // Reached when there were no entries or each of them was a trusted proxy.
    return std::string(peer);
}

std::string RateLimitKey(std::string_view clientAddress)
{
    auto ipv6 = ParseIpv6(clientAddress);
    if (!ipv6 || clientAddress.find('.') != std::string_view::npos)
        return std::string(clientAddress);
    // One end site gets a /64 and can use any address in it.
    std::fill(ipv6->begin() + 8, ipv6->end(), 0);
    // For example, 2001:db8:1:2::5 becomes "2001:db8:1:2::/64". The suffix keeps the key distinct
    // from that of a single address.
    return FormatIpv6(*ipv6) + "/64";
}

bool IsLoopback(std::string_view peer)
{
    if (const auto ipv4 = ParseIpv4(peer))
        return *ipv4 >> 24 == 127;
    const auto ipv6 = ParseIpv6(peer);
    if (!ipv6)
        return false;
    constexpr std::array<unsigned char, 12> MappedPrefix{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    // In a mapped address the IPv4 octets start at byte 12, so that byte decides.
    if (std::equal(MappedPrefix.begin(), MappedPrefix.end(), ipv6->begin()))
        return (*ipv6)[12] == 127;
    constexpr std::array<unsigned char, 16> Ipv6Loopback{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    return *ipv6 == Ipv6Loopback;
}

std::string ConnectionClientKey(std::string_view peer, std::span<const std::uint32_t> trustedProxies)
{
    return IsTrusted(peer, trustedProxies) ? std::string() : RateLimitKey(peer);
}

} // namespace service
