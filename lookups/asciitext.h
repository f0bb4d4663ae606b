#pragma once

#include "protocoltext.h"

#include <algorithm>
#include <string>
#include <string_view>

namespace lookups {

// Protocol names (headers, media types, character sets, markup) compare without
// regard to ASCII letter case; bytes outside ASCII compare as they are.
constexpr char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
constexpr char16_t AsciiLowerUtf16(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

inline std::string AsciiLowered(std::string_view text)
{
    std::string lowered(text);
    std::transform(lowered.begin(), lowered.end(), lowered.begin(), AsciiLower);
    return lowered;
}

constexpr bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return AsciiLower(x) == AsciiLower(y); });
}

constexpr bool StartsWithIgnoringAsciiCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && EqualsIgnoringAsciiCase(text.substr(0, prefix.size()), prefix);
}

// Protocol text written into a URL of UTF-16 code units, one unit a character.
inline void AppendAscii(std::u16string &out, std::string_view ascii) { out.append(ascii.begin(), ascii.end()); }

using quellory::TrimmedOws;

} // namespace lookups
