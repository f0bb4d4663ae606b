#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace lookups {

// An address found in a text: its first byte and its length.
struct FoundAddress
{
    std::size_t start = 0;
    std::size_t size = 0;

    bool operator==(const FoundAddress &) const = default;
};

struct AddressScan
{
    std::vector<FoundAddress> found;
    // The bytes at the start that nothing after the text can change, the addresses among them found.
    std::size_t settled = 0;
};

// The IPv4 and IPv6 addresses in a text of any bytes. An address stands in a run of hex digits, dots
// and colons that touches no other letter and no underscore, and is that run whole, or the run
// without a trailing colon or trailing dots (the end of a sentence), or an IPv4 address followed by
// ":port". A run that a letter starts before gives only what follows its first colon ("src:1.2.3.4").
// So "1.2.3.4.5", "v1.2.3.4", "4.3.2.1.in-addr.arpa" and times like "12:34:56" hold none.
// IPv4 is dotted decimal without leading zeros; IPv6 any form of RFC 4291 (inet_pton's), with at
// least one decimal digit: "::", "std::" or "cafe::" are words. A MAC address has six groups,
// and so is no IPv6 address.
//
// When more follows the text (a long line read in chunks), its last run and the byte before it are
// not settled, unless the run is already too long to be an address; what is not settled, at most
// 48 bytes, is to be scanned again with what follows.
AddressScan FindAddresses(std::string_view text, bool moreFollows);

} // namespace lookups
