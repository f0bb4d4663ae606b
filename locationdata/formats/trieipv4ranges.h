#pragma once

#include "ipv4rangetable.h"
#include "triecheck.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace service {

// The IPv4 ranges that the 32 bits below start lead to, in a tree that CheckTrie passed: start is
// the child where the IPv4 addresses begin (a node, or "no data" or a record for all of them). Gives
// the first address of each range and the child it ends at, neighbours that end at the same child
// merged into one. Nothing when the walk would visit more nodes than the tree holds, which only
// nodes reached by several paths make it do: walking every path through them could take 2^32 steps;
// nothing too as soon as the ranges lead to more than mostRecords records.
std::optional<std::vector<Ipv4RangeTable::Range>> TrieIpv4Ranges(std::uint32_t nodeCount, std::uint32_t start,
                                                                 const TrieChildren &children, std::size_t mostRecords);

} // namespace service
