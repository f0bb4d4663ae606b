#include "addresstext.h"

#include "ipaddress.h"

#include <algorithm>

namespace lookups {

std::optional<std::u16string> UsualAddressText(std::u16string_view text)
{
    // Only ASCII can be an address: a unit is narrowed only once it is known to be one.
    if (!std::ranges::all_of(text, [](char16_t c) { return c < 0x80; }))
        return std::nullopt;
    const std::optional<service::IpAddress> address = service::ParseIpAddress(std::string(text.begin(), text.end()));
    if (!address)
        return std::nullopt;
    const std::string usual = service::FormatIpAddress(*address);
    return std::u16string(usual.begin(), usual.end());
}

} // namespace lookups
