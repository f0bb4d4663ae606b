#include "ipaddress.h"

#include "ipv4address.h"

#include <boost/asio/ip/address_v6.hpp>

namespace service {

namespace {

// The longest IPv6 text, with an IPv4 tail: "ffff:ffff:ffff:ffff:ffff:ffff:255.255.255.255".
constexpr std::size_t LongestIpv6 = 45;

} // namespace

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

std::optional<Ipv6Bytes> ParseIpv6(std::string_view text)
{
    // Asio would take a zone ("%eth0") and look its name up on this host; an address here has none.
    // A NUL would end the text that Asio reads, and what follows it would go unread.
    if (text.size() > LongestIpv6 || text.find(':') == std::string_view::npos ||
        text.find_first_of(std::string_view("%\0", 2)) != std::string_view::npos)
        return std::nullopt;
    boost::system::error_code error;
    const boost::asio::ip::address_v6 address = boost::asio::ip::make_address_v6(std::string(text), error);
    if (error)
        return std::nullopt;
    return address.to_bytes();
}

std::string FormatIpv6(const Ipv6Bytes &bytes) { return boost::asio::ip::address_v6(bytes).to_string(); }

std::optional<IpAddress> ParseIpAddress(std::string_view text)
{
    if (const std::optional<std::uint32_t> v4 = ParseIpv4(text))
        return IpAddress::FromIpv4(*v4);
    const std::optional<Ipv6Bytes> v6 = ParseIpv6(text);
    if (!v6)
        return std::nullopt;
    return IpAddress{IpAddress::Family::V6, *v6};
}

std::string FormatIpAddress(const IpAddress &address)
{
    if (address.family == IpAddress::Family::V4)
        return FormatIpv4(address.Ipv4());
    return FormatIpv6(address.bytes);
}

} // namespace service
