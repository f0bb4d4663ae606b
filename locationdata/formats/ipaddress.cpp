#include "ipaddress.h"

#include "ipv4address.h"

#include <arpa/inet.h>

namespace service {

IpAddress IpAddress::FromIpv4(std::uint32_t address)
{
    IpAddress ip;
    for (int index = 0; index < 4; ++index)
        ip.bytes[index] = std::uint8_t(address >> (24 - 8 * index));
    return ip;
}

std::uint32_t IpAddress::Ipv4() const
{
    return std::uint32_t(bytes[0]) << 24 | std::uint32_t(bytes[1]) << 16 | std::uint32_t(bytes[2]) << 8 | bytes[3];
}

std::optional<IpAddress> ParseIpAddress(std::string_view text)
{
    if (const std::optional<std::uint32_t> v4 = ParseIpv4(text))
        return IpAddress::FromIpv4(*v4);
    // The longest IPv6 text, with an embedded IPv4 part.
    constexpr std::size_t LongestIpv6 = INET6_ADDRSTRLEN - 1;
    // A NUL would end the text that inet_pton reads, and what follows it would go unread.
    if (text.size() > LongestIpv6 || text.find(':') == std::string_view::npos ||
        text.find('\0') != std::string_view::npos)
        return std::nullopt;
    const std::string terminated(text);
    IpAddress ip;
    ip.family = IpAddress::Family::V6;
    if (inet_pton(AF_INET6, terminated.c_str(), ip.bytes.data()) != 1)
        return std::nullopt;
    return ip;
}

std::string FormatIpAddress(const IpAddress &address)
{
    if (address.family == IpAddress::Family::V4)
        return FormatIpv4(address.Ipv4());
    char text[INET6_ADDRSTRLEN];
    inet_ntop(AF_INET6, address.bytes.data(), text, sizeof text);
    return text;
}

} // namespace service
