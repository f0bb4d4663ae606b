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

std::variant<ShownFacts, FailedRequest, NoLocation> LookUpLocation(RequestSession &session,
                                                                   std::u16string_view serviceBase,
                                                                   std::u16string_view addressText,
                                                                   const RequestLimits &limits)
{
    const auto answer =
        FetchTextOrFailure(session, MakeLocationUrl(serviceBase, addressText), BrowserUserAgent, limits);
    if (const auto *failure = std::get_if<FailedRequest>(&answer))
        return *failure;
    auto facts = ReadShownFacts(std::get<std::u16string>(answer));
    if (auto *shown = std::get_if<ShownFacts>(&facts))
        return std::move(*shown);
    return NoLocation{};
}

std::variant<ShownFacts, FailedRequest, NoLocation>
LookUpLocation(std::u16string_view serviceBase, std::u16string_view addressText, const RequestLimits &limits)
{
    RequestSession once;
    return LookUpLocation(once, serviceBase, addressText, limits);
}

LocationOutcome QueryLocation(std::u16string_view serviceBase, std::u16string_view addressText,
                              const RequestLimits &limits)
{
    const auto answer = FetchText(MakeLocationUrl(serviceBase, addressText), BrowserUserAgent, limits);
    if (!answer)
        return NoData{};
    return FormatLocationAnswer(*answer);
}

} // namespace lookups
