#pragma once

#include <cstdint>
#include <string_view>

namespace service {

// One record of the region database, its names in UTF-8 as the data has them; a name the data
// marks unknown ("0") is empty. The views point into the loaded file.
struct Ip2regionRecord
{
    std::uint32_t cityId = 0; // 0 when the data has none
    std::string_view country;
    std::string_view area; // the data's own macro-region, nearly always unknown
    std::string_view province;
    std::string_view city;
    std::string_view isp;
};

// Reads "country|area|province|city|isp" after the 4-byte little-endian city id; missing names are empty.
Ip2regionRecord ReadIp2regionRecord(std::string_view bytes);

} // namespace service
