/*
 * Splits an http or https URL into the parts a request needs, and checks host characters and port
 * numbers. ParseRequestUrl narrows one view from the front: fragment off, scheme off, then
 * authority, path and query. The first part that does not fit ends the parse with nothing.
 */
#include "requesturl.h"

#include "asciitext.h"

#include <algorithm>

namespace lookups {

namespace {

constexpr std::uint32_t HighestPort = 65535;

bool IsAsciiDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

std::string OnWire(std::u16string_view text)
{
    std::string bytes;
    bytes.reserve(text.size());
    for (const char16_t c : text)
        bytes += c > 0x7F ? '?' : static_cast<char>(c);
    return bytes;
}

// Only the URL's side is lowered, so scheme must be passed in lower case.
bool StartsWithScheme(std::u16string_view url, std::u16string_view scheme)
{
    return url.size() >= scheme.size() && std::equal(scheme.begin(), scheme.end(), url.begin(),
                                                     [](char16_t s, char16_t u) { return s == AsciiLowerUtf16(u); });
}

} // namespace

bool IsHostCharacter(char16_t c)
{
    const char16_t lower = AsciiLowerUtf16(c);
    return (lower >= u'a' && lower <= u'z') || IsAsciiDigit(c) || c == u'.' || c == u'-' || c == u'_';
}

std::optional<std::uint16_t> ParsePort(std::u16string_view digits)
{
    // Five digits reach 99999 at most, so the sum below cannot overflow. Leading zeros count
    // towards the five: "00080" is 80, but "000080" is refused.
    if (digits.empty() || digits.size() > 5 || !std::all_of(digits.begin(), digits.end(), IsAsciiDigit))
        return std::nullopt;
    std::uint32_t port = 0;
    for (const char16_t digit : digits)
        port = port * 10 + static_cast<std::uint32_t>(digit - u'0');
    if (port == 0 || port > HighestPort)
        return std::nullopt;
    return static_cast<std::uint16_t>(port);
}

std::optional<RequestUrl> ParseRequestUrl(std::u16string_view url)
{
    // The length is given because the NUL would otherwise end the literal. Checking before the
    // fragment is cut refuses these characters there too.
    if (url.find_first_of(std::u16string_view(u"\r\n\0", 3)) != std::u16string_view::npos)
        return std::nullopt;
    url = url.substr(0, url.find(u'#'));
    constexpr std::u16string_view http = u"http://";
    constexpr std::u16string_view https = u"https://";
    const bool secure = StartsWithScheme(url, https);
    if (!secure && !StartsWithScheme(url, http))
        return std::nullopt;
    url.remove_prefix(secure ? https.size() : http.size());

    const std::size_t authorityEnd = std::min(url.find_first_of(u"/?"), url.size());
    const std::u16string_view authority = url.substr(0, authorityEnd);
    const std::size_t colon = authority.find(u':');
    const std::u16string_view host = authority.substr(0, colon);
    if (host.empty() || !std::all_of(host.begin(), host.end(), IsHostCharacter))
        return std::nullopt;

    RequestUrl parts;
    parts.secure = secure;
    parts.port = DefaultPort(secure);
    parts.host = OnWire(host);
    if (colon != std::u16string_view::npos) {
        const std::optional<std::uint16_t> port = ParsePort(authority.substr(colon + 1));
        if (!port)
            return std::nullopt;
        parts.port = *port;
    }

    const std::u16string_view rest = url.substr(authorityEnd);
    const std::size_t questionMark = rest.find(u'?');
    const std::u16string_view path = rest.substr(0, questionMark);
    const std::u16string_view query =
        questionMark == std::u16string_view::npos ? std::u16string_view{} : rest.substr(questionMark + 1);
    parts.target = path.empty() ? "/" : OnWire(path);
    // A "?" with nothing after it is dropped: "/a?" is sent as "/a".
    if (!query.empty())
        parts.target += '?' + OnWire(query);
    return parts;
}

} // namespace lookups
