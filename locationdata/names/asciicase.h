#pragma once

#include <algorithm>
#include <cctype>
#include <string_view>

namespace service {

// Whether text begins with lowerStart, a non-empty text in lower case, in any case of ASCII letters.
inline bool StartsWithIgnoringCase(std::string_view text, std::string_view lowerStart)
{
    return !lowerStart.empty() && text.size() >= lowerStart.size() &&
           std::ranges::equal(text.substr(0, lowerStart.size()), lowerStart,
                              [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

} // namespace service
