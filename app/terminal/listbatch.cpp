/*
 * Keeps all lines' bytes in one string, found again by offsets, which hold when growth moves the
 * bytes.
 */
#include "listbatch.h"

void ListBatch::Add(const ListInput::Line &line)
{
    m_lines.push_back({std::uint32_t(m_bytes.size()), std::uint32_t(line.text.size()), line.cut});
    m_bytes += line.text;
}

ListInput::Line ListBatch::At(std::size_t index) const
{
    const Span &span = m_lines[index];
    return {std::string_view(m_bytes).substr(span.begin, span.size), span.cut};
}
