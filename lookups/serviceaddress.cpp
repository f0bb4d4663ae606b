/*
 * Checks a configured service address and brings it to one normal form. Problem goes through the
 * text and returns a phrase for the first rule it breaks, or an empty string. ParseServiceAddress
 * turns such a phrase into a failure; otherwise it splits the text again, relying on what Problem
 * has established.
 */
#include "serviceaddress.h"

#include "asciitext.h"
#include "requesturl.h"

#include <algorithm>

namespace lookups {

namespace {

constexpr std::u16string_view SchemeEnd = u"://";

std::u16string Lowered(std::u16string_view text)
{
    std::u16string lowered(text);
    std::transform(lowered.begin(), lowered.end(), lowered.begin(), AsciiLowerUtf16);
    return lowered;
}

// What a path may hold as it stands: the unreserved and sub-delimiter characters, ":", "@", "/" and
// percent escapes.
bool IsPathCharacter(char16_t c)
{
    constexpr std::u16string_view others = u"~!$&'()*+,;=:@/%";
    return IsHostCharacter(c) || others.find(c) != std::u16string_view::npos;
}

// Where the host (with its port) ends and the path begins, in the text after "://".
std::size_t AuthorityEnd(std::u16string_view rest) { return std::min(rest.find(u'/'), rest.size()); }

// The order decides which phrase the user reads, and later checks lean on earlier ones: the scheme
// must be found before the authority can be cut out.
std::string Problem(std::u16string_view text)
{
    if (text.empty())
        return "is empty";
    if (std::any_of(text.begin(), text.end(), [](char16_t c) { return c <= u' ' || c == 0x7F; }))
        return "holds a space or a control character";
    // Comes before the host and path checks, which would refuse the same characters without
    // telling how to write them.
    if (std::any_of(text.begin(), text.end(), [](char16_t c) { return c > 0x7F; }))
        return "holds a character outside ASCII (write a host name in its xn-- form, a path in % escapes)";

    const std::size_t schemeEnd = text.find(SchemeEnd);
    if (schemeEnd == std::u16string_view::npos)
        return "has no scheme: it must begin with http:// or https://";
    const std::u16string scheme = Lowered(text.substr(0, schemeEnd));
    if (scheme != u"http" && scheme != u"https")
        return "has a scheme other than http and https";
    if (text.find(u'#') != std::u16string_view::npos)
        return "has a fragment (\"#\")";
    // With "?" and "#" ruled out in the whole text, only "/" can end the authority below.
    if (text.find(u'?') != std::u16string_view::npos)
        return "has a query (\"?\")";

    const std::u16string_view rest = text.substr(schemeEnd + SchemeEnd.size());
    const std::u16string_view authority = rest.substr(0, AuthorityEnd(rest));
    // Must precede the split at the colon: "user:pw@host" would otherwise be reported as a bad
    // port.
    if (authority.find(u'@') != std::u16string_view::npos)
        return "has a user name or password";
    // Without this, "[::1]" would be split at its first colon and blamed on the host character
    // "[".
    if (authority.starts_with(u'['))
        return "has an IPv6 address for its host: the program reaches its service over IPv4";
    const std::size_t colon = authority.find(u':');
    const std::u16string_view host = authority.substr(0, colon);
    if (host.empty())
        return "has no host";
    if (!std::all_of(host.begin(), host.end(), IsHostCharacter))
        return "has a host of other characters than letters, digits, \".\", \"-\" and \"_\"";
    if (colon != std::u16string_view::npos && !ParsePort(authority.substr(colon + 1)))
        return "has a port that is not a number from 1 to 65535";
    // Either empty or beginning with "/", since the authority stops only there or at the end.
    const std::u16string_view path = rest.substr(authority.size());
    if (!std::all_of(path.begin(), path.end(), IsPathCharacter))
        return "has a path with a character that a URL cannot hold as it stands";
    return {};
}

} // namespace

quellory::Result<std::u16string> ParseServiceAddress(std::u16string_view text)
{
    if (std::string problem = Problem(text); !problem.empty())
        return quellory::Failure{std::move(problem)};

    // Problem has made sure that "://" is present, so find cannot return npos here.
    const std::size_t hostStart = text.find(SchemeEnd) + SchemeEnd.size();
    const std::size_t pathStart = hostStart + AuthorityEnd(text.substr(hostStart));
    std::u16string_view path = text.substr(pathStart);
    // Every request path begins with "/", so the prefix keeps none at its end.
    while (path.ends_with(u'/'))
        path.remove_suffix(1);
    return Lowered(text.substr(0, pathStart)) + std::u16string(path);
}

} // namespace lookups
