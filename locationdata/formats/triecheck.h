#pragma once

#include "result.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>

namespace service {

// The binary search tree that MaxMind DB and ipdb files share: nodes 0 to nodeCount - 1, each with
// a left (bit 0) and a right (bit 1) child. A child below nodeCount is a node, nodeCount itself
// means "no data", and a larger one points at a record.
struct TrieShape
{
    std::uint32_t nodeCount = 0;
    unsigned depth = 0;            // the bits of the widest address the tree holds: 32 or 128
    std::uint64_t firstRecord = 0; // the smallest child that points at a record
    std::uint64_t recordsEnd = 0;  // one past the largest child that does
};

// Reads the two children of a node below nodeCount.
using TrieChildren = std::function<std::pair<std::uint32_t, std::uint32_t>(std::uint32_t node)>;

// Walks every node the root reaches, once: gives the number of children that point at a record (the
// address ranges), or what is wrong: a path longer than depth (a loop), or a child that is neither a
// node, nor "no data", nor a record pointer inside the data. A node that two paths share, as the IPv4
// subtree of an IPv6 tree, is walked once. Memory is a byte per node and time is linear in nodes.
quellory::Result<std::size_t> CheckTrie(const TrieShape &shape, const TrieChildren &children);

} // namespace service
