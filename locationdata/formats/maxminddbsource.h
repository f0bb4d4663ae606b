#pragma once

#include "dataformat.h"

namespace service {

// A MaxMind DB file (GeoIP2, GeoLite2, DB-IP, ip-location-db), mapped into memory by libmaxminddb.
// Loading walks the whole search tree once: a loop, or a record pointer outside the data section, is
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
// take more steps than the tree has nodes: their IPv4 lookups walk the tree too. Records that are
// pointers to one value are decoded once, and decoding them all may walk over no more than 16 times
// the data section: a file whose records share a map too large to read for each is refused.
//
// Loaded for one lookup, the file is read as it lies: neither walked whole nor made into a table.
//
// A record is read by ReadMmdbRecord (mmdbrecord.h), in GeoIP2's layout or ip-location-db's.
//
// Told by the marker that its metadata follows, in its last 128 KiB, where libmaxminddb looks for it.
extern const DataFormat MaxMindDbFormat;

} // namespace service
