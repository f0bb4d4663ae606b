#pragma once

#include "ipaddress.h"
#include "locationsource.h"
#include "placenames.h"

#include <optional>
#include <string>
#include <string_view>

namespace service {

// The geolocation answer {"code":0,"data":{...}} with the 13 members of "data" in the order the
// program reads them by position (shared/locationmembers.h). No location (an address the data does
// not hold) gives empty names.
std::string LocationJson(const std::optional<NamedLocation> &location, std::string_view address);

// The same answer up to the address's value: all of it but the address and the closing is the
// location's, so it can be made once for a record and completed for each address.
std::string LocationJsonHead(const std::optional<NamedLocation> &location);
// LocationJson(location, address), from the head of location.
std::string CompletedLocationJson(std::string_view head, std::string_view address);

// The answer about address from source, its places named by names: what the service sends, and what
// the program shows when it reads a data file in the service's place.
std::string LocationJsonOf(const LocationSource &source, const PlaceNames &names, const IpAddress &address);

// The answer to a query whose address is not dotted IPv4.
std::string InvalidAddressJson();

// The answer to a client past its rate limit.
std::string OverRateLimitJson();

} // namespace service
