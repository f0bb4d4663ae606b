#pragma once

#include "locationmembers.h"
#include "result.h"

#include <array>
#include <cstddef>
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

// The display text, and where in it the part of each shown item begins: country, area, region, city,
// network operator and address. Each part but the first begins with the line break that took its key
// word's place, when the item had that word.
struct ShownFacts
{
    std::u16string text;
    std::array<std::size_t, 6> starts{};
    // Not shown, but named beside the facts: the country's code ("CN"), read as the shown items are.
    std::u16string countryId;

    std::u16string_view Part(std::size_t index) const;
};

// Why an answer shows no facts, as FormatLocationAnswer tells it.
using AnswerWithoutFacts = std::variant<NoData, NoText>;

// Reads the answer as FormatLocationAnswer does, keeping the parts of the display text apart.
quellory::Result<ShownFacts, AnswerWithoutFacts> ReadShownFacts(std::u16string_view answer);

// What ReadShownFacts gives for an answer whose "data" holds these string values, by the members'
// positions (shared/locationmembers.h): the facts of values that are at hand, with no text to read.
ShownFacts ShownFactsOfValues(const std::array<std::u16string_view, quellory::LocationMembers.size()> &values);

// Turns the geolocation service's JSON answer into the six-line display text:
// country, area, region, city, network operator and address, taken by their
// positions 0, 2, 4, 6, 10 and 12 among the items of "data".
LocationOutcome FormatLocationAnswer(std::u16string_view answer);

} // namespace lookups
