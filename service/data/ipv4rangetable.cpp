#include "ipv4rangetable.h"

#include <algorithm>

namespace service {

Ipv4RangeTable::Ipv4RangeTable(const std::vector<Range> &ranges)
    : m_firstOfPrefix((std::size_t{1} << (32 - PrefixShift)) + 1, std::uint32_t(ranges.size()))
{
    m_firsts.reserve(ranges.size());
    m_values.reserve(ranges.size());
    for (const Range &range : ranges) {
        m_firsts.push_back(range.first);
        m_values.push_back(range.value);
    }
    std::size_t range = 0;
    for (std::size_t prefix = 0; prefix + 1 < m_firstOfPrefix.size(); ++prefix) {
        while (range < m_firsts.size() && m_firsts[range] >> PrefixShift < prefix)
            ++range;
        m_firstOfPrefix[prefix] = std::uint32_t(range);
    }
}

std::uint32_t Ipv4RangeTable::Find(std::uint32_t address) const
{
    const std::uint32_t prefix = address >> PrefixShift;
    const auto low = m_firsts.begin() + m_firstOfPrefix[prefix];
    const auto high = m_firsts.begin() + m_firstOfPrefix[prefix + 1];
    // The last range that begins at or before address: when none under this prefix does, the one
    // before them, which reaches into the prefix from below. The first range begins at 0.0.0.0.
    const auto after = std::upper_bound(low, high, address);
    return m_values[std::size_t(after - m_firsts.begin()) - 1];
}

} // namespace service
