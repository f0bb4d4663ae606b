/*
 * Makes text fit for HTML content and quoted attributes by walking it one UTF-8 sequence at a
 * time. Markup characters become entities, while malformed bytes and control characters become
 * U+FFFD, so the result is well-formed UTF-8.
 */
#include "htmltext.h"

#include <array>
#include <cstdint>

namespace service {

namespace {

constexpr std::string_view ReplacementCharacter = "\xEF\xBF\xBD";

// The length of the well-formed UTF-8 sequence at the start of text (RFC 3629: no overlong forms,
// no surrogates, nothing past U+10FFFF), and its code point; a length of 0 where there is none.
std::pair<std::size_t, std::uint32_t> Utf8Sequence(std::string_view text)
{
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    // Needs at least one byte; the loop in HtmlEscaped calls this only while text remains.
    const std::uint8_t lead = byte(0);
    if (lead < 0x80)
        return {1, lead};
    std::size_t length = 0;
    std::uint32_t lowest = 0;
    std::uint32_t point = 0;
    // C0 and C1 could only begin overlong forms, and leads above F4 would pass U+10FFFF, so
    // neither is accepted.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, lowest = 0x80, point = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, lowest = 0x800, point = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, lowest = 0x10000, point = lead & 0x07;
    } else {
        return {0, 0};
    }
    if (text.size() < length)
        return {0, 0};
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80)
            return {0, 0};
        // Each continuation byte adds six bits: C3 A9 starts with 3 and becomes 3 * 64 + 0x29 =
        // 0xE9, "é".
        point = point << 6 | (byte(i) & 0x3F);
    }
    // Catches what the lead byte alone does not show: E0 80 80 decodes to 0, below the 0x800 that
    // three bytes must reach.
    if (point < lowest || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF))
        return {0, 0};
    return {length, point};
}

// Covers the C0 and C1 ranges and DEL. Tab and line breaks are among them, so they are replaced as
// well.
bool IsControl(std::uint32_t point) { return point < 0x20 || (point >= 0x7F && point <= 0x9F); }

} // namespace

std::string HtmlEscaped(std::string_view text)
{
    std::string escaped;
    escaped.reserve(text.size());
    while (!text.empty()) {
        const auto [length, point] = Utf8Sequence(text);
        if (length == 0 || IsControl(point)) {
            escaped += ReplacementCharacter;
            // A malformed sequence costs one byte only, so that what follows is still examined:
            // "\xE4<" becomes U+FFFD and then "&lt;", not a swallowed bracket.
            text.remove_prefix(length == 0 ? 1 : length);
            continue;
        }
        switch (point) {
        case '&':
            escaped += "&amp;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        case '"':
            escaped += "&quot;";
            break;
        case '\'':
            escaped += "&#39;";
            break;
        default:
            escaped += text.substr(0, length);
        }
        text.remove_prefix(length);
    }
    return escaped;
}

} // namespace service
