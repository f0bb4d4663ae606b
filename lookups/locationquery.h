#pragma once

#include "locationanswer.h"
#include "webrequest.h"

#include <string>
#include <string_view>
#include <variant>

namespace lookups {

// The geolocation request URL: every space of the address text is dropped,
// nothing else is touched or encoded.
std::u16string MakeLocationUrl(std::u16string_view serviceBase, std::u16string_view addressText);

// Why asking for a location gave no facts: the request failed, or the answer holds no member "data"
// (NoData) or no display text (NoText), as FormatLocationAnswer tells them.
using LocationFailure = std::variant<FailedRequest, NoData, NoText>;
// What asking for a location came to: the shown facts, or why there are none.
using LocationLookup = quellory::Result<ShownFacts, LocationFailure>;

// Asks the geolocation service about addressText over the session's connection.
LocationLookup LookUpLocation(RequestSession &session, std::u16string_view serviceBase, std::u16string_view addressText,
                              const RequestLimits &limits = {});

// The same over a connection of its own.
LocationLookup LookUpLocation(std::u16string_view serviceBase, std::u16string_view addressText,
                              const RequestLimits &limits = {});

} // namespace lookups
