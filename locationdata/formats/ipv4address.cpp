#include "ipv4address.h"

namespace service {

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
