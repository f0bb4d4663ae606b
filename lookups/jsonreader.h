#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lookups {

enum class JsonKind {
    Object,
    Array,
    String,
    Number,
    Literal, // true, false or null
};

// One value of a read document together with the member name it stands under.
// Its item text form is the value's text form, preceded by the name's text form
// and ":" when the value is an object member.
struct JsonValue
{
    JsonKind kind;
    std::u16string name;   // decoded member name; empty for array elements and the top value
    std::size_t begin = 0; // item text form: [begin, end) of JsonDocument::textForm
    std::size_t end = 0;
    std::size_t nestedEnd = 0; // index in JsonDocument::values just past the values nested in this one
};

// A JSON text as read: every value in text order, members in their order with
// duplicates kept, and the text form of the whole, in which each value's item
// text form is one span. Numbers keep the characters they were written with.
struct JsonDocument
{
    std::u16string textForm;
    std::vector<JsonValue> values; // values[0] is the top value

    std::u16string_view ItemTextForm(std::size_t index) const;
    // Indices of the members or elements of the object or array at index, in order.
    std::vector<std::size_t> ItemsOf(std::size_t index) const;
};

// Objects and arrays nested deeper than this make a text unreadable.
inline constexpr std::size_t MaxJsonDepth = 512;

// Reads text that holds exactly one JSON value, with surrounding space, tab, CR
// and LF and a leading U+FEFF allowed. Works on UTF-16 code units: a \u escape
// gives one code unit, even a lone surrogate. Returns nothing for any text
// outside the JSON grammar.
std::optional<JsonDocument> ReadJson(std::u16string_view text);

} // namespace lookups
