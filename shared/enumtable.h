#pragma once

#include <array>
#include <cstddef>

namespace quellory {

// Whether a table holds one row for each value of an enum, in the enum's order, so that a row can be
// found by its value. Held by a static_assert beside each such table: a row left out, or one out of
// place, does not compile.
template <typename Row, std::size_t Count, typename Enum>
constexpr bool RowsInEnumOrder(const std::array<Row, Count> &rows, Enum Row::*key)
{
    for (std::size_t index = 0; index < Count; ++index) {
        if (rows[index].*key != Enum(index))
            return false;
    }
    return true;
}

} // namespace quellory
