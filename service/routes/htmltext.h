#pragma once

#include <string>
#include <string_view>

namespace service {

// text with & < > " and ' written as character references, safe in element content and in quoted attributes;
// what is not well-formed UTF-8, and every control character, becomes U+FFFD, so that the page stays valid UTF-8.
std::string HtmlEscaped(std::string_view text);

} // namespace service
