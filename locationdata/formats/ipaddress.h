#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace service {

// An IPv4 or IPv6 address, its bytes in network order.
struct IpAddress
{
    enum class Family { V4, V6 };
    Family family = Family::V4;
    std::array<std::uint8_t, 16> bytes{}; // IPv4 uses the first 4

    static IpAddress FromIpv4(std::uint32_t address);
    std::uint32_t Ipv4() const; // only for Family::V4
    // The bits of the address, 32 or 128.
    unsigned BitCount() const { return family == Family::V4 ? 32 : 128; }
    bool Bit(unsigned index) const { return bytes[index / 8] >> (7 - index % 8) & 1; }
};

using Ipv6Bytes = std::array<std::uint8_t, 16>;

// IPv6 in any of its usual text forms (inet_pton's), without a zone, brackets or a NUL.
std::optional<Ipv6Bytes> ParseIpv6(std::string_view text);

// As RFC 5952 writes it; the last 32 bits of an IPv4-mapped or -compatible address dotted.
std::string FormatIpv6(const Ipv6Bytes &bytes);

// Dotted IPv4 as strictly as ParseIpv4 reads it, or IPv6 as ParseIpv6 reads it.
std::optional<IpAddress> ParseIpAddress(std::string_view text);

// The usual text form: dotted IPv4, or IPv6 as FormatIpv6 writes it.
std::string FormatIpAddress(const IpAddress &address);

} // namespace service
