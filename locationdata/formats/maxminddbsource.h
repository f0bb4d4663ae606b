#pragma once

#include "datafile.h"
#include "locationsource.h"

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

namespace service {

// A MaxMind DB file's metadata follows the last of these markers, within the last 128 KiB of it.
inline constexpr std::string_view MaxMindMetadataMarker = "\xAB\xCD\xEFMaxMind.com";
inline constexpr std::size_t MaxMindMetadataReach = 128 * 1024;

// Whether the marker lies in the last 128 KiB of the open file of size bytes, as libmaxminddb looks for it.
bool HasMaxMindMetadataMarker(int descriptor, std::uintmax_t size);

// A MaxMind DB file (GeoIP2, GeoLite2, DB-IP, ip-location-db), mapped into memory by libmaxminddb.
// Loading refuses a file that is not a regular one or holds more than maxBytes before mapping it,
// then walks the whole search tree once: a loop, or a record pointer outside the data section, is
// refused then and not at the lookup that would meet it.
//
// Loading then walks the tree's IPv4 part into a table of address ranges, neighbours that lead to the
// same record merged, and decodes each record they lead to once: an IPv4 lookup is a step into an
// index by the top 16 bits and a short binary search, then a copy of the decoded record, where IPv6
// lookups walk the tree and decode the record each time. The table costs 8 bytes a range, 256 KiB of
// index and about 120 bytes a record, on top of the file: for the registry country file of 3 MB
// (341,574 ranges, 250 records) 3 MB and some 30 ms. A file of more than 65,536 records (a city
// file: DB-IP City's IPv4 file has 425,000, whose table would take 81 MB beside its 60 MiB copy) gets
// no table, nor does a tree whose IPv4 part shares nodes between its paths, so that walking it would
// take more steps than the tree has nodes: their IPv4 lookups walk the tree too.
//
// A record is read in two layouts: GeoIP2's (country, subdivisions, city and traits maps, with their
// names by language: zh-CN where the data has it, else en) and ip-location-db's flat one
// (country_code, state1, city). Fields of any other name are ignored, and one of the wrong type
// counts as missing.
//
// Gives the source, or one line "FILE: what is wrong".
std::variant<std::unique_ptr<const LocationSource>, std::string>
LoadMaxMindSource(const std::filesystem::path &file, std::size_t maxBytes = DefaultMaxDataBytes);

} // namespace service
