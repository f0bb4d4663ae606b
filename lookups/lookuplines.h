#pragma once

#include "locationanswer.h"

#include <string>
#include <string_view>

namespace lookups {

// Whether text is an IPv4 address in dotted decimal: four numbers from 0 to 255, without leading zeros.
bool IsDottedIpv4(std::u16string_view text);

// The display text as lines for a terminal: each CR LF becomes LF, and the text ends in LF.
std::u16string TerminalLines(const ShownFacts &facts);

// One line of bulk output, without its line break: the address, then country, area, region, city and
// network operator, separated by tabs. Without facts, the address and empty fields. Within a field,
// tabs and line breaks become spaces, so that every line keeps its six fields.
std::u16string TabSeparatedLine(std::u16string_view address, const ShownFacts *facts);

// One JSON object on one line: the address with its country, area, region, city and operator.
std::u16string JsonFactsLine(std::u16string_view address, const ShownFacts &facts);

// One JSON object on one line: the caller's public address as the echo service gave it.
std::u16string JsonAddressLine(std::u16string_view address);

// One JSON object on one line: the address and why it has no facts.
std::u16string JsonFailureLine(std::u16string_view address, std::string_view error);

} // namespace lookups
