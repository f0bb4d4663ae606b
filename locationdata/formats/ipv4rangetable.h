#pragma once

#include <cstdint>
#include <vector>

namespace service {

// The whole IPv4 space cut into ranges, each leading to a value, found without a walk down a tree: a
// first-level index by the address's top 16 bits, then a binary search among the few ranges that
// begin under the same 16 bits. Costs 8 bytes a range and 256 KiB of index.
class Ipv4RangeTable
{
public:
    struct Range
    {
        std::uint32_t first = 0; // the range runs to the next one's first address - 1, the last to 255.255.255.255
        std::uint32_t value = 0;
    };

    // ranges in address order, the first beginning at 0.0.0.0.
    explicit Ipv4RangeTable(std::vector<Range> ranges);

    // The value of the range that holds address.
    std::uint32_t Find(std::uint32_t address) const;

private:
    static constexpr unsigned PrefixShift = 16;

    // Each range's first address beside its value, so that the search's last step brings the value.
    std::vector<Range> m_ranges;
    // For each value of the top 16 bits, the first range that begins at or after the first address
    // with them; one more, the range count, at the end.
    std::vector<std::uint32_t> m_firstOfPrefix;
};

} // namespace service
