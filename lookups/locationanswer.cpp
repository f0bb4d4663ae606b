#include "locationanswer.h"

#include "jsonreader.h"
#include "locationmembers.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace lookups {

namespace {

// A shown item of "data": the key word its text form loses, which is the item's own name, what takes
// the word's place, and the item's position among the members that the service writes.
struct ShownItem
{
    std::u16string_view keyWord;
    std::u16string_view replacement;
    std::size_t position;
};

template <std::size_t Size> consteval ShownItem Shown(const char16_t (&name)[Size], std::u16string_view replacement)
{
    return {std::u16string_view(name, Size - 1), replacement, quellory::LocationMemberPosition(name)};
}

// Country first, then area, region, city, network operator and address, each on a line of its own.
constexpr std::array<ShownItem, 6> ShownItems{
    Shown(u"country", u""),  Shown(u"area", u"\r\n"), Shown(u"region", u"\r\n"),
    Shown(u"city", u"\r\n"), Shown(u"isp", u"\r\n"),  Shown(u"ip", u"\r\n"),
};

// Kept apart from the display text.
constexpr ShownItem CountryIdItem = Shown(u"country_id", u"");

// Every position up to the address must exist, even those that are not shown.
constexpr std::size_t RequiredItemCount = quellory::LocationMembers.size();
static_assert(ShownItems.back().position + 1 == RequiredItemCount);

std::u16string_view TrimSpacesAndControls(std::u16string_view text)
{
    while (!text.empty() && text.front() <= u' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() <= u' ')
        text.remove_suffix(1);
    return text;
}

// Makes the shown form of text[from, to) and writes it to text from written on, returning where
// it ends. Key words are found left to right without overlap, and the replacement is never searched
// again; they are found before the double quotes and colons go, so that their going makes none. No
// replacement is longer than its key word, so the writing never overtakes the reading.
std::size_t ReplaceInPlace(std::u16string &text, std::size_t written, std::size_t from, std::size_t to,
                           const ShownItem &shown)
{
    const auto keepShownCharacters = [&](std::size_t end) {
        for (; from < end; ++from) {
            if (text[from] != u'"' && text[from] != u':')
                text[written++] = text[from];
        }
    };
    const std::u16string_view form = std::u16string_view(text).substr(0, to);
    for (std::size_t found = form.find(shown.keyWord, from); found != std::u16string_view::npos;
         found = form.find(shown.keyWord, from)) {
        keepShownCharacters(found);
        std::ranges::copy(shown.replacement, text.begin() + static_cast<std::ptrdiff_t>(written));
        written += shown.replacement.size();
        from = found + shown.keyWord.size();
    }
    keepShownCharacters(to);
    return written;
}

// The facts shown of the shown items' text forms, one after the other in kept, each beginning at its
// place in keptBegin, and of the country code's text form.
ShownFacts DisplayText(std::u16string kept, const std::array<std::size_t, ShownItems.size()> &keptBegin,
                       std::u16string countryId)
{
    ShownFacts facts;
    std::size_t written = 0;
    for (std::size_t i = 0; i < ShownItems.size(); ++i) {
        facts.starts[i] = written;
        const std::size_t end = i + 1 < ShownItems.size() ? keptBegin[i + 1] : kept.size();
        written = ReplaceInPlace(kept, written, keptBegin[i], end, ShownItems[i]);
    }
    kept.resize(written);
    facts.text = std::move(kept);
    countryId.resize(ReplaceInPlace(countryId, 0, 0, countryId.size(), CountryIdItem));
    facts.countryId = std::move(countryId);
    return facts;
}

// A member's item text form as the reader writes it for a string value: "name":"value", with a
// backslash before each double quote of the value.
void AppendStringItemForm(std::u16string &text, std::u16string_view name, std::u16string_view value)
{
    text += u'"';
    text += name;
    text += u"\":\"";
    for (const char16_t c : value) {
        if (c == u'"')
            text += u'\\';
        text += c;
    }
    text += u'"';
}

// Follows the reading of an answer and keeps only what the display text is made of: the text
// forms of the shown items of the first member "data" of the top object, one after the other in
// one text, and how many items "data" has, up to the count that matters. Everything else is
// checked by the reader and dropped.
class ShownItemKeeper
{
public:
    void BeginItem(std::size_t depth)
    {
        if (depth == MemberDepth && m_stage == Stage::LookingForData) {
            m_nameMatched = 0;
            m_stage = Stage::MatchingName;
        } else if (depth == DataItemDepth && m_stage == Stage::InData) {
            BeginDataItem();
        }
    }

    void EndItem(std::size_t depth)
    {
        if (depth == DataItemDepth && m_stage == Stage::InData) {
            m_keeping = false;
            m_keepingCountryId = false;
        } else if (depth == MemberDepth) {
            if (m_stage == Stage::MatchingName)
                m_stage = Stage::LookingForData; // a scalar member shorter than the name sought
            else if (m_stage == Stage::InData)
                m_stage = Stage::DataRead;
        }
    }

    void Write(std::u16string_view piece)
    {
        if (m_keeping)
            m_kept += piece;
        else if (m_keepingCountryId)
            m_countryId += piece;
        else if (m_stage == Stage::AtTopValue || m_stage == Stage::MatchingName)
            Watch(piece);
    }

    void Write(char16_t c) { Write(std::u16string_view(&c, 1)); }

    // Whether the text read was an object with a member "data"; meaningful once the whole text has been read.
    bool FoundData() const { return m_stage == Stage::DataRead; }

    // Items of "data" counted, up to the number required.
    std::size_t ItemCount() const { return m_itemCount; }

    // The display text, made in the room of the kept text forms, and where each shown item's part of it begins.
    ShownFacts TakeDisplayText() { return DisplayText(std::move(m_kept), m_keptBegin, std::move(m_countryId)); }

private:
    static constexpr std::size_t MemberDepth = 1;
    static constexpr std::size_t DataItemDepth = 2;
    // A member's item text form starts with its name's text form; only the name data gives this one.
    static constexpr std::u16string_view DataNameForm = u"\"data\"";

    enum class Stage {
        AtTopValue,     // its first character tells whether it is an object
        LookingForData, // among the members of the top object
        MatchingName,   // in the name of a member of the top object
        InData,         // in the value of the first member named data
        DataRead,
        NotAnObject,
    };

    void Watch(std::u16string_view piece)
    {
        if (m_stage == Stage::AtTopValue) {
            m_stage = piece.front() == u'{' ? Stage::LookingForData : Stage::NotAnObject;
            return;
        }
        const std::size_t compared = std::min(piece.size(), DataNameForm.size() - m_nameMatched);
        if (piece.substr(0, compared) != DataNameForm.substr(m_nameMatched, compared)) {
            m_stage = Stage::LookingForData;
            return;
        }
        m_nameMatched += compared;
        if (m_nameMatched == DataNameForm.size())
            m_stage = Stage::InData;
    }

    void BeginDataItem()
    {
        const std::size_t position = m_itemCount;
        if (position == RequiredItemCount)
            return; // nothing past the required items counts
        ++m_itemCount;
        m_keepingCountryId = position == CountryIdItem.position;
        for (std::size_t i = 0; i < ShownItems.size(); ++i) {
            if (ShownItems[i].position == position) {
                m_keptBegin[i] = m_kept.size();
                m_keeping = true;
            }
        }
    }

    Stage m_stage = Stage::AtTopValue;
    std::size_t m_nameMatched = 0;
    std::size_t m_itemCount = 0;
    bool m_keeping = false;
    std::u16string m_kept;
    bool m_keepingCountryId = false;
    std::u16string m_countryId;
    std::array<std::size_t, ShownItems.size()> m_keptBegin{};
};

} // namespace

quellory::Result<ShownFacts, AnswerWithoutFacts> ReadShownFacts(std::u16string_view answer)
{
    ShownItemKeeper keeper;
    if (!JsonReader(TrimSpacesAndControls(answer), keeper).Read() || !keeper.FoundData())
        return AnswerWithoutFacts{NoData{}};
    if (keeper.ItemCount() < RequiredItemCount)
        return AnswerWithoutFacts{NoText{}};
    return keeper.TakeDisplayText();
}

ShownFacts ShownFactsOfValues(const std::array<std::u16string_view, quellory::LocationMembers.size()> &values)
{
    std::u16string kept;
    std::array<std::size_t, ShownItems.size()> keptBegin{};
    for (std::size_t i = 0; i < ShownItems.size(); ++i) {
        keptBegin[i] = kept.size();
        AppendStringItemForm(kept, ShownItems[i].keyWord, values[ShownItems[i].position]);
    }
    std::u16string countryId;
    AppendStringItemForm(countryId, CountryIdItem.keyWord, values[CountryIdItem.position]);
    return DisplayText(std::move(kept), keptBegin, std::move(countryId));
}

LocationOutcome FormatLocationAnswer(std::u16string_view answer)
{
    auto facts = ReadShownFacts(answer);
    if (facts)
        return HasText{std::move(facts->text)};
    return std::visit([](auto without) -> LocationOutcome { return without; }, facts.Error());
}

std::u16string_view ShownFacts::Part(std::size_t index) const
{
    const std::size_t end = index + 1 < starts.size() ? starts[index + 1] : text.size();
    return std::u16string_view(text).substr(starts[index], end - starts[index]);
}

} // namespace lookups
