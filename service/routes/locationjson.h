#pragma once

#include "countrycodes.h"
#include "sourcerecord.h"

#include <optional>
#include <string>
#include <string_view>

namespace service {

// The geolocation answer {"code":0,"data":{...}} with the 13 members of "data" in the order the
// program reads them by position. No record (an address outside every block) gives empty names.
std::string LocationJson(const std::optional<SourceRecord> &record, std::string_view address,
                         const CountryCodes &countryCodes);

// The answer to a query whose address is not dotted IPv4.
std::string InvalidAddressJson();

// The answer to a client past its rate limit.
std::string OverRateLimitJson();

} // namespace service
