#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// One address range of an ipdb file that a test writes, and its record.
struct IpdbRange
{
    std::string prefix;              // "1.2.3.0/24" or "2001:db8::/32"; ranges must not overlap
    std::vector<std::string> values; // every language's values, in the record's order
};

// What an ipdb file that a test writes holds. The trie is a real one: a node for each bit of each
// prefix but the last, whose child then points at the range's record.
struct IpdbFile
{
    unsigned ipVersion = 3; // 1 IPv4, 2 IPv6, 3 both
    // An IPv4-only file keeps its IPv4 tree at the root, 32 bits deep, rather than under
    // ::ffff:0:0/96 as IPv6 trees and IPIP.net's own IPv4 files do.
    bool ipv4AtRoot = false;
    std::uint64_t build = 1632451234;
    std::vector<std::pair<std::string, unsigned>> languages = {{"CN", 0}};
    std::vector<std::string> fields = {"country_name", "region_name", "city_name", "owner_domain", "isp_domain"};
    std::vector<IpdbRange> ranges;
};

// The bytes of the file: the 4-byte big-endian metadata length, the JSON metadata, then the nodes,
// and the records (each its 2-byte big-endian length and its tab-separated values).
std::string IpdbBytes(const IpdbFile &file);

// The JSON metadata that IpdbBytes writes for file, whose tree has nodeCount nodes and whose data
// is totalSize bytes.
std::string IpdbMetadata(const IpdbFile &file, std::uint32_t nodeCount, std::uint64_t totalSize);

// Where the parts of bytes made by IpdbBytes lie, so that a test can read or break them.
std::uint32_t IpdbMetadataLength(std::string_view bytes);
std::size_t IpdbDataOffset(std::string_view bytes);
std::uint32_t IpdbNodeCount(std::string_view bytes);
// Offset in bytes of a node's left (0) or right (1) child.
std::size_t IpdbChildOffset(std::string_view bytes, std::uint32_t node, int side);
std::uint32_t IpdbChild(std::string_view bytes, std::uint32_t node, int side);

// Puts metadata in the place of the file's own, with its length.
std::string WithIpdbMetadata(std::string_view bytes, std::string_view metadata);

void PutUint32Be(std::string &bytes, std::size_t offset, std::uint32_t value);
