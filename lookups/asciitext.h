#pragma once

#include "asciicase.h"
#include "protocoltext.h"

#include <string>
#include <string_view>

namespace lookups {

using quellory::AsciiLower;
using quellory::AsciiLowered;
using quellory::EqualsIgnoringAsciiCase;
using quellory::StartsWithIgnoringAsciiCase;

// AsciiLower for a URL's UTF-16 code units.
constexpr char16_t AsciiLowerUtf16(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

// Protocol text written into a URL of UTF-16 code units, one unit a character.
inline void AppendAscii(std::u16string &out, std::string_view ascii) { out.append(ascii.begin(), ascii.end()); }

using quellory::TrimmedOws;

} // namespace lookups
