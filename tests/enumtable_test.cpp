// The check that a table keyed by an enum has a row for each value, in order.
#include "enumtable.h"

#include <gtest/gtest.h>

#include <array>

using quellory::RowsInEnumOrder;

namespace {

enum class Colour { Red, Green, Blue };

struct ColourRow
{
    Colour colour;
    int code;
};

} // namespace

TEST(EnumTable, HoldsOnlyEveryRowInTheEnumsOrder)
{
    constexpr std::array<ColourRow, 3> inOrder = {{{Colour::Red, 1}, {Colour::Green, 2}, {Colour::Blue, 3}}};
    static_assert(RowsInEnumOrder(inOrder, &ColourRow::colour));
    EXPECT_TRUE(RowsInEnumOrder(inOrder, &ColourRow::colour));

    constexpr std::array<ColourRow, 3> swapped = {{{Colour::Red, 1}, {Colour::Blue, 3}, {Colour::Green, 2}}};
    EXPECT_FALSE(RowsInEnumOrder(swapped, &ColourRow::colour));
    // A row left out leaves a value-initialised one behind, which names the first value again.
    constexpr std::array<ColourRow, 3> missing = {{{Colour::Red, 1}, {Colour::Green, 2}}};
    EXPECT_FALSE(RowsInEnumOrder(missing, &ColourRow::colour));
}
