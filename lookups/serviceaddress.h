#pragma once

#include "result.h"

#include <string>
#include <string_view>

namespace lookups {

// Reads a service address given from outside the program as the base that all three requests put
// their paths after: "scheme://host[:port][/prefix]", scheme and host in lower case, without a
// trailing "/". Accepts an absolute http or https address with a host, an optional port and an
// optional path; refuses user names and passwords, queries, fragments, spaces and every character
// that a URL cannot hold as it stands, saying why as a phrase after the address ("has no host").
quellory::Result<std::u16string> ParseServiceAddress(std::u16string_view text);

} // namespace lookups
