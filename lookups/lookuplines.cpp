#include "lookuplines.h"

#include "addresstext.h"

#include <array>

namespace lookups {

namespace {

// The facts a line gives by name, by their index among the shown parts; the address part is the
// service's echo of the query, which the line gives as it was asked.
constexpr std::array<std::u16string_view, 5> FactNames{u"country", u"area", u"region", u"city", u"operator"};

// A shown part without the line break that stands for its key word.
std::u16string_view Fact(const ShownFacts &facts, std::size_t index)
{
    std::u16string_view part = facts.Part(index);
    if (part.starts_with(u"\r\n"))
        part.remove_prefix(2);
    return part;
}

// C0, DEL and C1: a service's text that holds them could move the cursor, clear the screen or set
// the terminal's title.
bool IsControl(char16_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

constexpr char16_t Replacement = u'\uFFFD';

// A value as one field of a line: tabs and line breaks become spaces, other control characters U+FFFD.
void AppendField(std::u16string &line, std::u16string_view text)
{
    for (const char16_t c : text)
        line += c == u'\t' || c == u'\r' || c == u'\n' ? u' ' : IsControl(c) ? Replacement : c;
}

// text as it stands between a JSON string's quotes.
void AppendJsonStringContent(std::u16string &line, std::u16string_view text)
{
    constexpr std::u16string_view hexDigits = u"0123456789abcdef";
    for (const char16_t c : text) {
        if (c == u'"' || c == u'\\') {
            line += u'\\';
            line += c;
        } else if (IsControl(c)) {
            line += u"\\u00";
            line += hexDigits[c >> 4];
            line += hexDigits[c & 0xF];
        } else {
            line += c;
        }
    }
}

void AppendJsonString(std::u16string &line, std::u16string_view text)
{
    line += u'"';
    AppendJsonStringContent(line, text);
    line += u'"';
}

// A member after the first.
void AppendJsonMember(std::u16string &line, std::u16string_view name, std::u16string_view value)
{
    line += u',';
    AppendJsonString(line, name);
    line += u':';
    AppendJsonString(line, value);
}

// A JSON line's opening, up to its address's text.
constexpr std::u16string_view JsonOpening = u"{\"address\":\"";

} // namespace

bool NamesAPlace(const ShownFacts &facts)
{
    for (std::size_t i = 0; i < FactNames.size(); ++i) {
        if (!Fact(facts, i).empty())
            return true;
    }
    return false;
}

std::u16string TerminalLines(std::u16string_view address, const ShownFacts &facts)
{
    std::u16string lines;
    lines.reserve(facts.text.size() + address.size() + 1);
    for (std::size_t i = 0; i < FactNames.size(); ++i) {
        AppendField(lines, Fact(facts, i));
        lines += u'\n';
    }
    AppendField(lines, address);
    return lines + u'\n';
}

std::u16string TabSeparatedLine(std::u16string_view address, const ShownFacts *facts)
{
    std::u16string line;
    AppendField(line, address);
    if (facts != nullptr)
        return line + FactsAfterAddress(*facts, false);
    return line + std::u16string(FactNames.size(), u'\t');
}

std::u16string BracketedFacts(const ShownFacts &facts)
{
    // Not the address part: the address stands right before, as it was written.
    std::u16string shown;
    std::u16string_view previous;
    for (std::size_t i = 0; i < FactNames.size(); ++i) {
        const std::u16string_view fact = Fact(facts, i);
        if (fact.empty() || fact == previous)
            continue;
        shown += shown.empty() ? u" [" : u" ";
        AppendField(shown, fact);
        previous = fact;
    }
    if (!shown.empty())
        shown += u']';
    return shown;
}

std::optional<std::u16string> EchoedAddress(std::u16string_view answer)
{
    constexpr std::u16string_view blanks = u" \t\r\n";
    const std::size_t first = answer.find_first_not_of(blanks);
    if (first == std::u16string_view::npos)
        return std::nullopt;
    const std::u16string_view address = answer.substr(first, answer.find_last_not_of(blanks) + 1 - first);
    if (!UsualAddressText(address))
        return std::nullopt;
    return std::u16string(address);
}

std::u16string JsonFactsLine(std::u16string_view address, const ShownFacts &facts)
{
    std::u16string line(JsonOpening);
    AppendJsonStringContent(line, address);
    return line + FactsAfterAddress(facts, true);
}

std::u16string_view ListedLineOpening(bool json) { return json ? JsonOpening : u""; }

std::u16string FactsAfterAddress(const ShownFacts &facts, bool json)
{
    std::u16string after;
    if (!json) {
        for (std::size_t i = 0; i < FactNames.size(); ++i) {
            after += u'\t';
            AppendField(after, Fact(facts, i));
        }
        return after;
    }
    // The address's closing quote, then the members that follow it.
    after = u"\"";
    for (std::size_t i = 0; i < FactNames.size(); ++i)
        AppendJsonMember(after, FactNames[i], Fact(facts, i));
    AppendJsonMember(after, u"country_id", facts.countryId);
    return after + u'}';
}

std::u16string ListedLine(std::u16string_view address, const ShownFacts *facts, std::string_view error, bool json)
{
    if (!json)
        return TabSeparatedLine(address, facts);
    if (facts != nullptr)
        return JsonFactsLine(address, *facts);
    return JsonFailureLine(address, error);
}

std::u16string JsonAddressLine(std::u16string_view address)
{
    std::u16string line(JsonOpening);
    AppendJsonStringContent(line, address);
    return line + u"\"}";
}

std::u16string JsonFailureLine(std::u16string_view address, std::string_view error)
{
    std::u16string line(JsonOpening);
    AppendJsonStringContent(line, address);
    line += u'"';
    AppendJsonMember(line, u"error", std::u16string(error.begin(), error.end()));
    line += u'}';
    return line;
}

} // namespace lookups
