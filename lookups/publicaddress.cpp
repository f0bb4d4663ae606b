/*
 * Builds a time-stamped URL for the echo service, fetches it and hands back the answer text
 * unparsed. LookUpPublicAddress keeps the reason for a failure, while FetchPublicAddress calls it
 * and reduces that reason to nothing.
 */
#include "publicaddress.h"

#include "asciitext.h"
#include "productfacts.h"
#include "webrequest.h"

#include <ctime>

namespace lookups {

namespace {

// Fills from the right over a string of zeros, so 7 at width 2 gives "07". Digits beyond the width
// are lost at the front: 12345 at width 4 gives "2345".
void AppendDigits(std::u16string &out, int value, int width)
{
    std::u16string digits(width, u'0');
    for (int i = width - 1; i >= 0 && value > 0; --i, value /= 10)
        digits[i] = static_cast<char16_t>(u'0' + value % 10);
    out += digits;
}

} // namespace

LocalDateTime LocalNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // Writes into the caller's own struct, where localtime would share one static buffer between
    // threads.
    localtime_r(&now, &local);
    // tm counts years from 1900 and months from 0, so 125 and 0 become 2025 and 1.
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec};
}

std::u16string MakeEchoUrl(std::u16string_view echoBase, const LocalDateTime &when)
{
    std::u16string url{echoBase};
    AppendAscii(url, quellory::EchoPath);
    url += u"?t=";
    AppendDigits(url, when.year, 4);
    AppendDigits(url, when.month, 2);
    AppendDigits(url, when.day, 2);
    AppendDigits(url, when.hour, 2);
    AppendDigits(url, when.minute, 2);
    AppendDigits(url, when.second, 2);
    return url;
}

quellory::Result<std::u16string, EchoFailure> LookUpPublicAddress(std::u16string_view echoBase,
                                                                  const LocalDateTime &now, const RequestLimits &limits)
{
    FetchedText answer = FetchText(MakeEchoUrl(echoBase, now), BrowserUserAgent, limits);
    if (!answer)
        return EchoFailure{answer.Error()};
    // A success therefore holds at least one character.
    if (answer->empty())
        return EchoFailure{EmptyAnswer{}};
    return std::move(answer).Value();
}

std::optional<std::u16string> FetchPublicAddress(std::u16string_view echoBase, const LocalDateTime &now,
                                                 const RequestLimits &limits)
{
    auto address = LookUpPublicAddress(echoBase, now, limits);
    if (!address)
        return std::nullopt;
    return std::move(address).Value();
}

} // namespace lookups
