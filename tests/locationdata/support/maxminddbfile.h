#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// One value of a MaxMind DB data section, already encoded.
struct MmdbValue
{
    std::string bytes;
};

MmdbValue MmdbString(std::string_view text);
MmdbValue MmdbUint16(std::uint16_t value);
MmdbValue MmdbUint32(std::uint32_t value);
MmdbValue MmdbUint64(std::uint64_t value);
MmdbValue MmdbDouble(double value);
MmdbValue MmdbBoolean(bool value);
MmdbValue MmdbMap(const std::vector<std::pair<std::string, MmdbValue>> &members);
MmdbValue MmdbArray(const std::vector<MmdbValue> &elements);
// A pointer to the value at target in the data section, written in 1 to 4 bytes after its control
// byte: each size but the largest holds target less the sizes below it can reach.
MmdbValue MmdbPointer(std::size_t target, unsigned bytes);

// A network of the search tree, "1.0.0.0/24" or "2001:db8::/32", and the record its addresses lead to.
struct MmdbNetwork
{
    std::string prefix;
    MmdbValue record;
};

// What a test's MaxMind DB file holds.
struct MmdbFile
{
    unsigned ipVersion = 6;   // an IPv6 tree keeps IPv4 networks at ::a.b.c.d/96+n
    unsigned recordSize = 28; // 24, 28 or 32
    // Broader networks first: a narrower one inside a broader one takes its part of it.
    std::vector<MmdbNetwork> networks;
    // In an IPv6 tree, ::ffff:0:0/96 leads to the IPv4 networks too, as MaxMind's own files do.
    bool mapIpv4 = true;
    std::uint64_t buildEpoch = 1780000000;
    // Metadata fields that replace those of the same key, or are added.
    std::vector<std::pair<std::string, MmdbValue>> metadataChanges;
};

// The bytes of a written file and where its parts begin, so that a test can break them.
struct MmdbBytes
{
    std::string bytes;
    std::uint32_t nodeCount = 0; // nodes numbered breadth first from the root, left before right
    std::size_t dataSection = 0; // after the search tree and the 16-byte separator
    std::size_t marker = 0;      // "\xAB\xCD\xEFMaxMind.com", the metadata after it
};

// A MaxMind DB file: the search tree, the separator, the records, the marker and the metadata
// (node_count, record_size, ip_version, database_type, languages, binary format 2.0, build_epoch
// and description).
MmdbBytes MaxMindDbBytes(const MmdbFile &file);

// Overwrites the left (side 0) or right (side 1) record of node in a written search tree.
void PutMmdbRecord(std::string &bytes, unsigned recordSize, std::uint32_t node, int side, std::uint32_t value);
