#include "ipv4rangetable.h"

#include <algorithm>
#include <iterator>

namespace service {

Ipv4RangeTable::Ipv4RangeTable(std::vector<Range> ranges)
    : m_ranges(std::move(ranges)),
      m_firstOfPrefix((std::size_t{1} << (32 - PrefixShift)) + 1, std::uint32_t(m_ranges.size()))
{
    m_ranges.shrink_to_fit();
    std::size_t range = 0;
    for (std::size_t prefix = 0; prefix + 1 < m_firstOfPrefix.size(); ++prefix) {
        while (range < m_ranges.size() && m_ranges[range].first >> PrefixShift < prefix)
            ++range;
        m_firstOfPrefix[prefix] = std::uint32_t(range);
    }
}

std::uint32_t Ipv4RangeTable::Find(std::uint32_t address) const
{
    const std::uint32_t prefix = address >> PrefixShift;
    const auto low = m_ranges.begin() + m_firstOfPrefix[prefix];
    const auto high = m_ranges.begin() + m_firstOfPrefix[prefix + 1];
    // The last range that begins at or before address: when none under this prefix does, the one
    // before them, which reaches into the prefix from below. The first range begins at 0.0.0.0.
    const auto after = std::ranges::upper_bound(low, high, address, {}, &Range::first);
    return std::prev(after)->value;
}

} // namespace service
