#pragma once

#include <string>
#include <string_view>

namespace lookups {

// Decodes an answer body to UTF-16 by the character set that its Content-Type
// header value (empty when absent) and, for XML and HTML, the body itself name;
// JSON without a charset parameter is UTF-8. Never fails: an unknown or missing
// name maps each byte to the same code point.
std::u16string DecodeBodyText(std::string_view contentType, std::string_view body);

} // namespace lookups
