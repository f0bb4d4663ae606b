#pragma once

#include "jsonreader.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Everything JsonReader hands over, kept whole: the text form of the value read and the span of
// every item in it, so that tests can look at any item.
struct JsonItems
{
    struct Item
    {
        std::size_t depth = 0; // the top value is 0
        std::size_t begin = 0; // item text form: [begin, end) of textForm
        std::size_t end = 0;
        bool operator==(const Item &) const = default;
    };

    std::u16string textForm;
    std::vector<Item> items; // in text order; items[0] is the top value

    std::u16string_view ItemTextForm(std::size_t index) const
    {
        return std::u16string_view(textForm).substr(items[index].begin, items[index].end - items[index].begin);
    }

    // Indices of the members or elements of the item at index, in order.
    std::vector<std::size_t> ItemsOf(std::size_t index) const
    {
        std::vector<std::size_t> nested;
        for (std::size_t i = index + 1; i < items.size() && items[i].depth > items[index].depth; ++i) {
            if (items[i].depth == items[index].depth + 1)
                nested.push_back(i);
        }
        return nested;
    }

    bool operator==(const JsonItems &) const = default;
};

// Keeps every piece and item boundary of a reading.
class JsonItemRecorder
{
public:
    void BeginItem(std::size_t depth)
    {
        m_open.push_back(m_read.items.size());
        m_read.items.push_back({depth, m_read.textForm.size()});
    }
    void EndItem(std::size_t)
    {
        m_read.items[m_open.back()].end = m_read.textForm.size();
        m_open.pop_back();
    }
    void Write(std::u16string_view piece) { m_read.textForm += piece; }
    void Write(char16_t c) { m_read.textForm += c; }

    JsonItems Take() { return std::move(m_read); }

private:
    JsonItems m_read;
    std::vector<std::size_t> m_open; // items whose end is still to come
};

// The whole reading of text, or nothing when it is unreadable.
inline std::optional<JsonItems> ReadJsonItems(std::u16string_view text)
{
    JsonItemRecorder recorder;
    if (!lookups::JsonReader(text, recorder).Read())
        return std::nullopt;
    return recorder.Take();
}
