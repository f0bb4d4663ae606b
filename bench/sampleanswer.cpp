/*
 * Builds JSON answers in UTF-16 and turns text into UTF-8. MakeAnswer writes the members of a
 * fixed table and can pad both their values and the list itself, while AppendItems repeats one
 * item to fill an array. The texts are put together without any escaping, so names, values and
 * items must already be valid inside JSON.
 */
#include "sampleanswer.h"

#include <unicode/ustring.h>

#include <array>
#include <stdexcept>
#include <string_view>

namespace {

struct Member
{
    std::u16string_view name;
    std::u16string_view value;
    bool shown;
};

constexpr std::array<Member, 13> TypicalMembers{{
    {u"country", u"中国", true},
    {u"country_id", u"CN", false},
    {u"area", u"华东", true},
    {u"area_id", u"300000", false},
    {u"region", u"浙江省", true},
    {u"region_id", u"330000", false},
    {u"city", u"杭州市", true},
    {u"city_id", u"330100", false},
    {u"county", u"", false},
    {u"county_id", u"-1", false},
    {u"isp", u"电信", true},
    {u"isp_id", u"100017", false},
    {u"ip", u"115.239.211.112", true},
}};

// The raw string keeps the backslashes, so the quotes reach the answer escaped and the JSON stays
// valid.
constexpr std::u16string_view Filler = uR"( city area region isp ip \"东区\" 2001:db8::1)";

std::u16string Widen(const std::string &ascii) { return {ascii.begin(), ascii.end()}; }

std::u16string MakeAnswer(std::size_t fillersPerShownValue, std::size_t length)
{
    std::u16string answer = uR"({"code":0,"data":{)";
    for (const Member &member : TypicalMembers) {
        // The address tells the first member, which works because the loop takes members by
        // reference.
        if (&member != &TypicalMembers.front())
            answer += u',';
        answer += u'"';
        answer += member.name;
        answer += uR"(":")";
        answer += member.value;
        for (std::size_t i = 0; member.shown && i < fillersPerShownValue; ++i)
            answer += Filler;
        answer += u'"';
    }
    constexpr std::u16string_view Closing = u"}}";
    // The number keeps the names apart: extra0, extra1 and so on. The length is checked before
    // each member, so the last one may take the answer past it.
    for (std::size_t extra = 0; answer.size() + Closing.size() < length; ++extra)
        answer += uR"(,"extra)" + Widen(std::to_string(extra)) + uR"(":")" + std::u16string(Filler) + u'"';
    answer += Closing;
    return answer;
}

} // namespace

std::u16string TypicalLocationAnswer() { return MakeAnswer(0, 0); }

std::u16string LargeLocationAnswer(std::size_t length)
{
    // Half of it in the shown values, half in the members past them.
    constexpr std::size_t ShownValueCount = 6;
    // For a length of 12000, 6000 go to the values, 1000 to each, which makes 23 fillers of 43
    // characters. A length below 516 gives none.
    return MakeAnswer(length / 2 / ShownValueCount / Filler.size(), length);
}

namespace {

// Items of an array, separated by commas, until the answer is about length characters long once
// closing characters are added.
void AppendItems(std::u16string &answer, std::u16string_view item, std::size_t length)
{
    // Room for the comma before the next item and the two closing characters. With the item 0 and
    // a length of 20, ArrayAnswer starts from 9 characters, fits five items and ends at exactly
    // 20.
    constexpr std::size_t ClosingRoom = 3;
    answer += item;
    while (answer.size() + item.size() + ClosingRoom <= length) {
        answer += u',';
        answer += item;
    }
}

// {"data":[item,item,...]}
std::u16string ArrayAnswer(std::u16string_view item, std::size_t length)
{
    std::u16string answer = uR"({"data":[)";
    answer.reserve(length);
    AppendItems(answer, item, length);
    answer += u"]}";
    return answer;
}

} // namespace

std::u16string SmallNumbersAnswer(std::size_t length) { return ArrayAnswer(u"0", length); }

std::u16string SmallObjectsAnswer(std::size_t length) { return ArrayAnswer(uR"({"a":{"b":1}})", length); }

std::u16string LongStringsAnswer(std::size_t length)
{
    const std::u16string typical = TypicalLocationAnswer();
    // Takes off the outermost closing brace, so that the new member stands beside "data" and not
    // within it.
    std::u16string answer = typical.substr(0, typical.size() - 1) + uR"(,"pad":[)";
    AppendItems(answer, u'"' + std::u16string(std::size_t{64} << 10, u'x') + u'"', length);
    answer += u"]}";
    return answer;
}

std::string Utf8(std::u16string_view text)
{
    // One UTF-16 unit needs at most 3 bytes, and a surrogate pair needs 4 for its two units, so
    // the buffer is large enough for any text.
    std::string bytes(text.size() * 3, '\0');
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strToUTF8(bytes.data(), static_cast<int32_t>(bytes.size()), &length, text.data(),
                static_cast<int32_t>(text.size()), &status);
    if (U_FAILURE(status))
        throw std::runtime_error("text is not UTF-16");
    bytes.resize(static_cast<std::size_t>(length));
    return bytes;
}
