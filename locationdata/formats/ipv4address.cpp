#include "ipv4address.h"

namespace service {

std::optional<std::uint32_t> ParseIpv4(std::string_view text)
{
    std::uint32_t address = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (text.empty() || text.front() != '.')
                return std::nullopt;
            text.remove_prefix(1);
        }
        std::size_t digits = 0;
        unsigned value = 0;
        while (digits < text.size() && digits < 4 && text[digits] >= '0' && text[digits] <= '9')
            value = value * 10 + unsigned(text[digits++] - '0');
        // "0" is a part; "00" and "01" are not.
        if (digits == 0 || digits > 3 || value > 255 || (digits > 1 && text.front() == '0'))
            return std::nullopt;
        text.remove_prefix(digits);
        address = address << 8 | value;
    }
    if (!text.empty())
        return std::nullopt;
    return address;
}

std::string FormatIpv4(std::uint32_t address)
{
    // Every answer carries its address: written in place, with no string made for each part.
    char text[sizeof "255.255.255.255"];
    std::size_t length = 0;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const unsigned part = address >> shift & 0xff;
        if (part >= 100)
            text[length++] = char('0' + part / 100);
        if (part >= 10)
            text[length++] = char('0' + part / 10 % 10);
        text[length++] = char('0' + part % 10);
        if (shift > 0)
            text[length++] = '.';
    }
    return std::string(text, length);
}

} // namespace service
