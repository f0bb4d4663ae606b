#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace quellory {

// A dotted IPv4 address as both the program and the service take it: four decimal parts 0 to 255
// joined by dots, each without a sign, blanks or leading zeros ("0" is a part, "00" and "01" are
// not). The address in host order.
constexpr std::optional<std::uint32_t> ParseIpv4(std::string_view text)
{
    std::uint32_t address = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (text.empty() || text.front() != '.')
                return std::nullopt;
            text.remove_prefix(1);
        }
        // A fourth digit is read only to tell that the part is too long.
        std::size_t digits = 0;
        unsigned value = 0;
        while (digits < text.size() && digits < 4 && text[digits] >= '0' && text[digits] <= '9')
            value = value * 10 + unsigned(text[digits++] - '0');
        if (digits == 0 || digits > 3 || value > 255 || (digits > 1 && text.front() == '0'))
            return std::nullopt;
        text.remove_prefix(digits);
        address = address << 8 | value;
    }
    if (!text.empty())
        return std::nullopt;
    return address;
}

} // namespace quellory
