#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lookups {

// The address that text is, dotted IPv4 or IPv6, in the form the service writes it back: IPv6 as
// RFC 5952 has it, with the IPv4 part of an IPv4-mapped address dotted ("::ffff:8.8.8.8"). Nothing
// for any other text, blanks around it included.
std::optional<std::u16string> UsualAddressText(std::u16string_view text);

} // namespace lookups
