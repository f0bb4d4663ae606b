#pragma once

#include "mmdbdata.h"
#include "sourcerecord.h"

namespace service {

// The record at offset of a MaxMind DB data section, read in two layouts: GeoIP2's (country,
// subdivisions, city and traits maps, with their names by language: zh-CN where the data has it,
// else en) and ip-location-db's flat one (country_code, state1, city). Fields of any other name are
// ignored, and one of the wrong type counts as missing. Its key is offset.
SourceRecord ReadMmdbRecord(const MmdbData &data, std::size_t offset);

} // namespace service
