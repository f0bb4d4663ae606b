#include "mediatype.h"

#include "asciitext.h"

#include <algorithm>

namespace lookups {

namespace {

// Reads a quoted string whose opening quote is at text[pos]; leaves pos after the closing quote
// (or at the end when it is missing).
std::string ReadQuoted(std::string_view text, std::size_t &pos)
{
    std::string value;
    for (++pos; pos < text.size() && text[pos] != '"'; ++pos) {
        if (text[pos] == '\\' && pos + 1 < text.size())
            ++pos;
        value += text[pos];
    }
    if (pos < text.size())
        ++pos;
    return value;
}

} // namespace

std::string MediaTypeEssence(std::string_view contentType)
{
    return AsciiLowered(TrimmedOws(contentType.substr(0, contentType.find(';'))));
}

std::optional<std::string> MediaTypeParameter(std::string_view contentType, std::string_view name)
{
    std::size_t pos = contentType.find(';');
    while (pos < contentType.size()) {
        ++pos; // the ';' that opens this parameter
        const std::size_t nameEnd = contentType.find_first_of("=;", pos);
        const std::string_view parameterName = TrimmedOws(contentType.substr(pos, nameEnd - pos));
        pos = nameEnd;
        if (pos == std::string_view::npos || contentType[pos] == ';')
            continue;

        ++pos; // the '='
        pos = std::min(contentType.find_first_not_of(" \t", pos), contentType.size());
        const bool quoted = pos < contentType.size() && contentType[pos] == '"';
        const std::string value = quoted ? ReadQuoted(contentType, pos) : std::string{};
        const std::size_t valueEnd = std::min(contentType.find(';', pos), contentType.size());
        if (EqualsIgnoringAsciiCase(parameterName, name))
            return quoted ? value : std::string(TrimmedOws(contentType.substr(pos, valueEnd - pos)));
        pos = valueEnd;
    }
    return std::nullopt;
}

} // namespace lookups
