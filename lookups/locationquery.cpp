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
    const auto answer = FetchText(session, MakeLocationUrl(serviceBase, addressText), BrowserUserAgent, limits);
    if (const auto *failure = std::get_if<FailedRequest>(&answer))
        return *failure;
    return std::visit([](auto &&read) -> LocationLookup { return std::move(read); },
                      ReadShownFacts(std::get<std::u16string>(answer)));
}

LocationLookup LookUpLocation(std::u16string_view serviceBase, std::u16string_view addressText,
                              const RequestLimits &limits)
{
    RequestSession once;
    return LookUpLocation(once, serviceBase, addressText, limits);
}

} // namespace lookups
