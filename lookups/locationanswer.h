#pragma once

#include <string>
#include <string_view>
#include <variant>

namespace lookups {

// The answer holds no usable member "data".
struct NoData
{
    bool operator==(const NoData &) const = default;
};
// "data" is there, but no display text can be built from it.
struct NoText
{
    bool operator==(const NoText &) const = default;
};
// The display text, lines separated by CR LF; may be empty.
struct HasText
{
    std::u16string text;
    bool operator==(const HasText &) const = default;
};
using LocationOutcome = std::variant<NoData, NoText, HasText>;

// Turns the geolocation service's JSON answer into the six-line display text:
// country, area, region, city, network operator and address, taken by their
// positions 0, 2, 4, 6, 10 and 12 among the items of "data".
LocationOutcome FormatLocationAnswer(std::u16string_view answer);

} // namespace lookups
