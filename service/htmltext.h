#pragma once

#include <string>
#include <string_view>

namespace service {

// text with & < > " and ' written as character references, safe in element content and in quoted attributes.
std::string HtmlEscaped(std::string_view text);

} // namespace service
