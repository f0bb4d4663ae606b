#pragma once

#include "locationanswer.h"

#include <optional>
#include <string>
#include <string_view>

namespace lookups {

// What a service sends is not taken on faith by the lines for a terminal: a control character (C0,
// DEL or C1) in any value becomes U+FFFD, and JSON escapes it.

// Whether any of the facts names a place: country, area, region, city or operator. An answer that
// names none is the data's way of saying that it holds no place for the address.
bool NamesAPlace(const ShownFacts &facts);
inline constexpr std::string_view NoPlace = "the data holds no place for this address";

// The display text as six lines for a terminal, each ending in LF; within a value, tabs and line
// breaks become spaces. The last is the address as it was asked: the display text drops the colons
// of an IPv6 address.
std::u16string TerminalLines(std::u16string_view address, const ShownFacts &facts);

// One line of bulk output, without its line break: the address, then country, area, region, city and
// network operator, separated by tabs. Without facts, the address and empty fields. Within a field,
// tabs and line breaks become spaces, so that every line keeps its six fields.
std::u16string TabSeparatedLine(std::u16string_view address, const ShownFacts *facts);

// What follows an address in a text annotated with places: a space and the address's non-empty
// facts in brackets, separated by spaces: country, area, region, city and operator, a fact the same
// as the one before it said once. Empty when every fact is. Within a fact, tabs and line breaks
// become spaces.
std::u16string BracketedFacts(const ShownFacts &facts);

// One JSON object on one line: the address with its country, area, region, city and operator, then
// the country's code (country_id) as the service's answer names it.
std::u16string JsonFactsLine(std::u16string_view address, const ShownFacts &facts);

// A list's line for an address with facts is this opening, the address in its usual text (which
// needs no escape in either format), then FactsAfterAddress: what follows the address is the same
// for every address of a record, so it can be made once for them all.
std::u16string_view ListedLineOpening(bool json);
std::u16string FactsAfterAddress(const ShownFacts &facts, bool json);

// One line of a list, without its line break: TabSeparatedLine, or in JSON the address with its
// facts, or with error where it has none.
std::u16string ListedLine(std::u16string_view address, const ShownFacts *facts, std::string_view error, bool json);

// The address that an echo service's answer holds, without blanks around it: dotted IPv4 or IPv6
// text; nothing when the answer is anything else.
std::optional<std::u16string> EchoedAddress(std::u16string_view answer);

// One JSON object on one line: the caller's public address as the echo service gave it.
std::u16string JsonAddressLine(std::u16string_view address);

// One JSON object on one line: the address and why it has no facts.
std::u16string JsonFailureLine(std::u16string_view address, std::string_view error);

} // namespace lookups
