/*
 * Splits a request target and looks up query parameters on views of the caller's text, copying
 * only the value it decodes. The views in a RequestTarget are valid only as long as that text.
 */
#include "requesttarget.h"

namespace service {

namespace {

int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// A "%" that no two hex digits follow stays as it is.
std::string PercentDecoded(std::string_view text)
{
    std::string decoded;
    decoded.reserve(text.size());
    // What lies between percent signs is copied whole: most values hold none.
    for (std::size_t percent; (percent = text.find('%')) != std::string_view::npos;) {
        decoded += text.substr(0, percent);
        // Both digits must lie within the text: "%4" fails 0 + 2 < 2 and keeps its percent sign,
        // while "%41" gives 4 * 16 + 1 = 65, "A".
        const int high = percent + 2 < text.size() ? HexDigitValue(text[percent + 1]) : -1;
        const int low = high >= 0 ? HexDigitValue(text[percent + 2]) : -1;
        if (low >= 0) {
            decoded += char(high * 16 + low);
            // The decoded character is not scanned again, so "%2541" becomes "%41" and not "A".
            text.remove_prefix(percent + 3);
        } else {
            decoded += '%';
            text.remove_prefix(percent + 1);
        }
    }
    decoded += text;
    return decoded;
}

} // namespace

RequestTarget SplitTarget(std::string_view target)
{
    const std::size_t question = target.find('?');
    if (question == std::string_view::npos)
        return {target, {}};
    return {target.substr(0, question), target.substr(question + 1)};
}

std::optional<std::string> QueryValue(std::string_view query, std::string_view name)
{
    while (!query.empty()) {
        const std::size_t ampersand = query.find('&');
        const std::string_view parameter = query.substr(0, ampersand);
        query = ampersand == std::string_view::npos ? std::string_view{} : query.substr(ampersand + 1);
        const std::size_t equals = parameter.find('=');
        // Names are compared without decoding. A parameter with no "=" gives an empty string,
        // which callers can tell from the nullopt of a missing one.
        if (parameter.substr(0, equals) == name)
            return PercentDecoded(equals == std::string_view::npos ? std::string_view{} : parameter.substr(equals + 1));
    }
    return std::nullopt;
}

} // namespace service
