#pragma once

#include "mmdbdata.h"
#include "sourcerecord.h"

#include <map>
#include <utility>

namespace service {

// The record at offset of a MaxMind DB data section, read in two layouts: GeoIP2's (country,
// subdivisions, city and traits maps, with their names by language: zh-CN where the data has it,
// else en) and ip-location-db's flat one (country_code, state1, city). Fields of any other name are
// ignored, and one of the wrong type counts as missing. Its key is where its value lies
// (MmdbData::ValueOffset): records that are pointers to one value are one record.
//
// namesRead, where given, keeps the names of places already read, by where their map's members begin
// and how many there are: many records share a country's or a city's names in every language, which
// are then read once for all of them rather than walked again for each, as loading does.
struct MmdbName
{
    std::string_view text;
    bool chinese = false;
};
using MmdbNamesRead = std::map<std::pair<std::size_t, std::size_t>, MmdbName>;
SourceRecord ReadMmdbRecord(const MmdbData &data, std::size_t offset, MmdbNamesRead *namesRead = nullptr);

} // namespace service
