#pragma once

#include "dataformat.h"

namespace service {

// An xdb file of ip2region (structure 2, IPv4; structure 3, IPv4 or IPv6 by its header), read whole
// into memory: a 256-byte header (structure, index policy, creation time, the offsets of the first
// and the last segment index entry; since structure 3 the IP version and the pointer size), a vector
// index of 65,536 8-byte entries that gives, for each value of an address's first two bytes, the
// segment index entries that begin with it, then the region texts, then the segment index: start
// and end address (IPv4 little-endian, IPv6 in network order), the region's 2-byte length and 4-byte
// offset. The region texts are read by ReadXdbRegion (xdbregion.h).
//
// Loading checks the whole file once, in time linear in its size: every entry in address order
// within its prefix, every region inside the region texts, the regions not overlapping one another
// and all of one layout, and the vector index exactly what the entries make of it. A file that any
// of that does not hold for is refused saying which, never served.
//
// Told by its header: a structure it knows and an index that begins after the vector index.
extern const DataFormat XdbFormat;

} // namespace service
