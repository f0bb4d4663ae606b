#pragma once

#include <string>
#include <string_view>

namespace lookups {

// A service address given from outside the program, read as the base that all three requests
// put their paths after.
struct ServiceAddress
{
    // "scheme://host[:port][/prefix]", scheme and host in lower case, without a trailing "/";
    // empty when the address was refused.
    std::u16string base;
    // Why it was refused, as a phrase after the address ("has no host").
    std::string problem;
};

// Accepts an absolute http or https address with a host, an optional port and an optional path;
// refuses user names and passwords, queries, fragments, spaces and every character that a URL
// cannot hold as it stands.
ServiceAddress ParseServiceAddress(std::u16string_view text);

} // namespace lookups
