#pragma once

#include "listinput.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Lines of a list copied out of its input, a batch of them, so that another thread can answer them
// while the next batch is read.
class ListBatch
{
public:
    // About 9,000 addresses: each batch is some milliseconds of lookups, far more than handing it over.
    static constexpr std::size_t FullBytes = std::size_t{128} << 10;

    void Add(const ListInput::Line &line);
    bool Full() const { return m_bytes.size() >= FullBytes; }
    std::size_t Size() const { return m_lines.size(); }
    // The line at index, its text valid as long as the batch is not changed.
    ListInput::Line At(std::size_t index) const;

private:
    struct Span
    {
        std::uint32_t begin;
        std::uint32_t size;
        bool cut;
    };

    std::string m_bytes;
    std::vector<Span> m_lines;
};
