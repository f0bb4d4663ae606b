#pragma once

#include "locationanswer.h"
#include "webrequest.h"

#include <string>
#include <string_view>

namespace lookups {

// The geolocation request URL: every space of the address text is dropped,
// nothing else is touched or encoded.
std::u16string MakeLocationUrl(std::u16string_view serviceBase, std::u16string_view addressText);

// Asks the geolocation service about addressText. A failed request gives
// NoData, since it must leave the shown result alone just the same.
LocationOutcome QueryLocation(std::u16string_view serviceBase, std::u16string_view addressText,
                              const RequestLimits &limits = {});

} // namespace lookups
