#include "locationanswer.h"

#include "jsonreader.h"

#include <algorithm>
#include <array>
#include <iterator>

namespace lookups {

namespace {

// A shown item of "data": its position, the key word its text form loses and
// what takes the word's place.
struct ShownItem
{
    std::size_t position;
    std::u16string_view keyWord;
    std::u16string_view replacement;
};

// Country first, then area, region, city, network operator and address, each on a line of its own.
constexpr std::array<ShownItem, 6> ShownItems{{
    {0, u"country", u""},
    {2, u"area", u"\r\n"},
    {4, u"region", u"\r\n"},
    {6, u"city", u"\r\n"},
    {10, u"isp", u"\r\n"},
    {12, u"ip", u"\r\n"},
}};

// Every position up to the address must exist, even those that are not shown.
constexpr std::size_t RequiredItemCount = 13;

std::u16string_view TrimSpacesAndControls(std::u16string_view text)
{
    while (!text.empty() && text.front() <= u' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() <= u' ')
        text.remove_suffix(1);
    return text;
}

// Double quotes and colons never show.
void AppendShownCharacters(std::u16string &out, std::u16string_view text)
{
    std::ranges::copy_if(text, std::back_inserter(out), [](char16_t c) { return c != u'"' && c != u':'; });
}

// Occurrences are taken left to right without overlap, and the replacement is never searched again.
// The key words are found before the double quotes and colons go, so that their going makes none.
void AppendReplacing(std::u16string &out, std::u16string_view text, std::u16string_view word,
                     std::u16string_view replacement)
{
    std::size_t from = 0;
    for (std::size_t found = text.find(word); found != std::u16string_view::npos; found = text.find(word, from)) {
        AppendShownCharacters(out, text.substr(from, found - from));
        out += replacement;
        from = found + word.size();
    }
    AppendShownCharacters(out, text.substr(from));
}

} // namespace

LocationOutcome FormatLocationAnswer(std::u16string_view answer)
{
    const std::optional<JsonDocument> document = ReadJson(TrimSpacesAndControls(answer));
    if (!document || document->values.front().kind != JsonKind::Object)
        return NoData{};

    const std::vector<std::size_t> members = document->ItemsOf(0);
    const auto data = std::find_if(members.begin(), members.end(),
                                   [&](std::size_t member) { return document->values[member].name == u"data"; });
    if (data == members.end())
        return NoData{};

    const std::vector<std::size_t> items = document->ItemsOf(*data);
    if (items.size() < RequiredItemCount)
        return NoText{};

    // No replacement is longer than its key word, so the text fits in the room of the shown items.
    std::size_t room = 0;
    for (const ShownItem &shown : ShownItems)
        room += document->ItemTextForm(items[shown.position]).size();
    std::u16string text;
    text.reserve(room);
    for (const ShownItem &shown : ShownItems)
        AppendReplacing(text, document->ItemTextForm(items[shown.position]), shown.keyWord, shown.replacement);
    return HasText{std::move(text)};
}

} // namespace lookups
