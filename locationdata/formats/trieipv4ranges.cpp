#include "trieipv4ranges.h"

#include <unordered_set>

namespace service {

namespace {

// A child yet to walk: the bits above it are those of first.
struct Pending
{
    std::uint32_t child = 0;
    std::uint32_t first = 0;
    unsigned bits = 0;
};

} // namespace

std::optional<std::vector<Ipv4RangeTable::Range>> TrieIpv4Ranges(std::uint32_t nodeCount, std::uint32_t start,
                                                                 const TrieChildren &children, std::size_t mostRecords)
{
    std::vector<Ipv4RangeTable::Range> ranges;
    std::unordered_set<std::uint32_t> records;
    // Left before right, so that the ranges come in address order; a path holds at most 32 pending.
    std::vector<Pending> pending{{start, 0, 0}};
    std::uint32_t visits = 0;
    while (!pending.empty()) {
        const Pending next = pending.back();
        pending.pop_back();
        if (next.child >= nodeCount) {
            if (next.child > nodeCount && records.insert(next.child).second && records.size() > mostRecords)
                return std::nullopt;
            if (ranges.empty() || ranges.back().value != next.child)
                ranges.push_back({next.first, next.child});
            continue;
        }
        // A node past 32 bits would make a path longer than the tree's depth, which CheckTrie refuses.
        if (next.bits == 32 || visits++ == nodeCount)
            return std::nullopt;
        const auto [left, right] = children(next.child);
        pending.push_back({right, next.first | std::uint32_t{1} << (31 - next.bits), next.bits + 1});
        pending.push_back({left, next.first, next.bits + 1});
    }
    return ranges;
}

} // namespace service
