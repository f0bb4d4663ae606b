#pragma once

#include <string_view>

namespace quellory {

// Drops the spaces and tabs (HTTP's optional white space) that may surround a header value, a list
// element or a parameter.
constexpr std::string_view TrimmedOws(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

} // namespace quellory
