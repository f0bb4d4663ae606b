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

constexpr std::u16string_view Filler = uR"( city area region isp ip \"东区\" 2001:db8::1)";

std::u16string Widen(const std::string &ascii) { return {ascii.begin(), ascii.end()}; }

std::u16string MakeAnswer(std::size_t fillersPerShownValue, std::size_t length)
{
    std::u16string answer = uR"({"code":0,"data":{)";
    for (const Member &member : TypicalMembers) {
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
    return MakeAnswer(length / 2 / ShownValueCount / Filler.size(), length);
}

std::string Utf8(std::u16string_view text)
{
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
