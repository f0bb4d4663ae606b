#pragma once

#include "locationanswer.h"
#include "webrequest.h"

#include <string>
#include <string_view>

namespace lookups {

// The geolocation request URL: every space of the address text is dropped,
// nothing else is touched or encoded.
std::u16string MakeLocationUrl(std::u16string_view serviceBase, std::u16string_view addressText);

// What asking for a location came to: the shown facts; why the request failed; or an answer that
// holds no member "data" (NoData) or no display text (NoText), as FormatLocationAnswer tells them.
using LocationLookup = std::variant<ShownFacts, FailedRequest, NoData, NoText>;

// Asks the geolocation service about addressText over the session's connection.
LocationLookup LookUpLocation(RequestSession &session, std::u16string_view serviceBase, std::u16string_view addressText,
                              const RequestLimits &limits = {});

// The same over a connection of its own.
LocationLookup LookUpLocation(std::u16string_view serviceBase, std::u16string_view addressText,
                              const RequestLimits &limits = {});

} // namespace lookups
