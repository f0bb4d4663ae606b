#pragma once

#include "dataformat.h"

namespace service {

// An IPIP.net ipdb file, read whole into memory (mapped as it lies for one lookup): a 4-byte big-endian length, that
// much JSON metadata (build time, IP versions, languages, node count, total size, field names), then a binary tree of
// 8-byte nodes (two 32-bit big-endian children) followed by the records, each a 2-byte big-endian length and that much
// tab-separated UTF-8 text. A record holds the fields once for each language, the language's offset telling where its
// own begin.
//
// The tree and every record it leads to are checked as the file is loaded for many lookups, so that
// a lookup never reads outside the data; for one, the lookup checks the record it finds. The names are those of the CN
// language when the file has it (Chinese names), else those of the language that the metadata names first.
//
// Told by its first bytes: a length that the file holds, then JSON metadata that names node_count near
// its start.
extern const DataFormat IpdbFormat;

} // namespace service
