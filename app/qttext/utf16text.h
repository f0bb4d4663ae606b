#pragma once

#include <QString>

#include <string_view>

// The lookups speak UTF-16 in standard strings; Qt takes the same code units.
inline QString FromUtf16(std::u16string_view text)
{
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}
