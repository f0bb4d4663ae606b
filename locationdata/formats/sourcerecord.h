#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace service {

// The bits that a source's record keys take: a file's keys lie below 2^32, and a pair of files, one
// for each address family, sets the bit above them for its IPv6 file's.
inline constexpr unsigned SourceKeyBits = 33;

// What a data source holds for an address, in the data's own words, whatever its format. The views
// point into the loaded data and live as long as the source. A name the data lacks is empty.
struct SourceRecord
{
    std::string_view countryCode{}; // ISO 3166-1 alpha-2 as the data gives it
    std::string_view country{};
    bool countryInChinese = false;
    std::string_view subdivisionCode{}; // the part of its ISO 3166-2 code after the dash ("CA" of US-CA)
    std::string_view subdivision{};     // province, state or region
    bool subdivisionInChinese = false;
    std::string_view city{};
    std::string_view isp{};   // the network operator, or the organisation that holds the network
    std::uint32_t cityId = 0; // 0 when the data has none
    // Where the record lies in its data: the same for every address that leads to it and another for
    // every other record, so that what is made of a record can be kept by it. Below 2^32 for a file's
    // record, below 2^SourceKeyBits for a source's; nothing where the source keeps none.
    std::optional<std::uint64_t> key{};
};

} // namespace service
