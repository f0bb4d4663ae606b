/*
 * Fetches the answer for one address and reads the shown facts from it, folding a failed request
 * and an answer without facts into one LocationFailure.
 */
#include "locationquery.h"

#include "asciitext.h"
#include "productfacts.h"
#include "webrequest.h"

#include <algorithm>

namespace lookups {

std::u16string MakeLocationUrl(std::u16string_view serviceBase, std::u16string_view addressText)
{
    std::u16string url{serviceBase};
    AppendAscii(url, quellory::LocationPath);
    url += u"?ip=";
    std::ranges::remove_copy(addressText, std::back_inserter(url), u' ');
    return url;
}

LocationLookup LookUpLocation(RequestSession &session, std::u16string_view serviceBase, std::u16string_view addressText,
                              const RequestLimits &limits)
{
    const FetchedText answer = FetchText(session, MakeLocationUrl(serviceBase, addressText), BrowserUserAgent, limits);
    if (!answer)
        return LocationFailure{answer.Error()};
    auto read = ReadShownFacts(*answer);
    if (read)
        return std::move(read).Value();
    // NoData and NoText are also alternatives of LocationFailure, so the visit widens the variant
    // and keeps the reason.
    return std::visit([](auto without) { return LocationFailure{without}; }, read.Error());
}

LocationLookup LookUpLocation(std::u16string_view serviceBase, std::u16string_view addressText,
                              const RequestLimits &limits)
{
    // Lives only for this call, so a caller with several addresses shares a connection only by
    // passing its own session.
    RequestSession once;
    return LookUpLocation(once, serviceBase, addressText, limits);
}

} // namespace lookups
