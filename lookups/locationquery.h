#pragma once

#include "locationanswer.h"
#include "webrequest.h"

#include <string>
#include <string_view>

namespace lookups {

// The geolocation request URL: every space of the address text is dropped,
// nothing else is touched or encoded.
std::u16string MakeLocationUrl(std::u16string_view serviceBase, std::u16string_view addressText);

// The answer had no location to show (FormatLocationAnswer gave NoData or NoText).
struct NoLocation
{
    bool operator==(const NoLocation &) const = default;
};

// Asks the geolocation service about addressText over the session's connection: the shown facts, or
// why there are none.
std::variant<ShownFacts, FailedRequest, NoLocation> LookUpLocation(RequestSession &session,
                                                                   std::u16string_view serviceBase,
                                                                   std::u16string_view addressText,
                                                                   const RequestLimits &limits = {});

// The same over a connection of its own.
std::variant<ShownFacts, FailedRequest, NoLocation>
LookUpLocation(std::u16string_view serviceBase, std::u16string_view addressText, const RequestLimits &limits = {});

// Asks the geolocation service about addressText. A failed request gives
// NoData, since it must leave the shown result alone just the same.
LocationOutcome QueryLocation(std::u16string_view serviceBase, std::u16string_view addressText,
                              const RequestLimits &limits = {});

} // namespace lookups
