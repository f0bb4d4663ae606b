#pragma once

#include "dataformat.h"

namespace service {

// A MaxMind DB file (GeoIP2, GeoLite2, DB-IP, ip-location-db), mapped into memory by libmaxminddb.
// Loading walks the whole search tree once, so that a loop or a record pointer outside the data is
// refused then, not at the lookup that meets it; for one lookup the file is read as it lies.
// IPv4 lookups go through a table of the tree's IPv4 ranges and their decoded records, where a file
// has at most 65,536 records and a tree whose paths share no nodes; any other lookup walks the tree
// (the table's costs: docs/performance.md). Records are read by ReadMmdbRecord (mmdbrecord.h), each
// value once however many point at it; a file whose records would walk more than 16 times its data
// section to decode is refused.
// Told by the marker that its metadata follows, in its last 128 KiB, where libmaxminddb looks for it.
extern const DataFormat MaxMindDbFormat;

} // namespace service
