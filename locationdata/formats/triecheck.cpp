/*
 * Walks a search tree depth first with its own stack of path steps in place of recursion. A node's
 * state tells a loop, where a child is still on the path, from a shared subtree, which is already
 * done and skipped. Children that point at records are range-checked and counted.
 */
#include "triecheck.h"

#include <string>
#include <vector>

namespace service {

namespace {

enum class NodeState : std::uint8_t { Unseen, OnPath, Done };

struct PathStep
{
    std::uint32_t node;
    std::uint32_t children[2];
    int next; // the child to visit next: 0, 1, or 2 when both are done
};

} // namespace

quellory::Result<std::size_t> CheckTrie(const TrieShape &shape, const TrieChildren &children)
{
    using quellory::Failure;
    if (shape.nodeCount == 0)
        return Failure{"the search tree has no node"};
    std::vector<NodeState> states(shape.nodeCount, NodeState::Unseen);
    std::vector<PathStep> path;
    path.reserve(shape.depth + 1);
    std::size_t records = 0;

    const auto enter = [&](std::uint32_t node) {
        const auto [left, right] = children(node);
        states[node] = NodeState::OnPath;
        path.push_back({node, {left, right}, 0});
    };
    enter(0);
    while (!path.empty()) {
        PathStep &step = path.back();
        if (step.next == 2) {
            states[step.node] = NodeState::Done;
            path.pop_back();
            continue;
        }
        // Advanced before the child is entered, so the walk resumes at the other child afterwards.
        const std::uint32_t child = step.children[step.next++];
        if (child > shape.nodeCount) {
            if (child < shape.firstRecord || child >= shape.recordsEnd)
                return Failure{"node " + std::to_string(step.node) + " points past the data"};
            ++records;
        } else if (child < shape.nodeCount) {
            // Each node on the path uses up one address bit: with depth 32, a 33rd node is
            // refused.
            if (states[child] == NodeState::OnPath || path.size() >= shape.depth)
                return Failure{"the search tree loops back at node " + std::to_string(child)};
            if (states[child] == NodeState::Unseen)
                enter(child);
        }
    }
    return records;
}

} // namespace service
