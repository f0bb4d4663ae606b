#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// One address range of an xdb file that a test writes, and its region text.
struct XdbRange
{
    std::string first; // "1.0.0.0" or "2001:db8::", of the file's family; ranges in order, apart
    std::string last;  // inclusive
    std::string region;
};

// What an xdb file that a test writes holds, laid out as ip2region's maker lays it: each distinct
// region written once, each range split where its first two bytes change, the vector index made
// from the entries.
struct XdbFile
{
    unsigned structure = 3; // 2 writes no IP version or pointer size: IPv4 alone
    bool ipv6 = false;
    std::uint32_t createdAt = 1767225600; // 2026-01-01
    std::vector<XdbRange> ranges;
};

// Where the parts of a written file lie, so that a test can read or break them.
inline constexpr std::size_t XdbHeaderSize = 256;
inline constexpr std::size_t XdbRegionsStart = XdbHeaderSize + 256 * 256 * 8;
inline constexpr std::size_t XdbFirstEntryField = 8;
inline constexpr std::size_t XdbLastEntryField = 12;
inline constexpr std::size_t XdbIpVersionField = 16;
inline constexpr std::size_t XdbPointerSizeField = 18;
std::size_t XdbEntrySize(bool ipv6);
// Offset of the segment index entry at index, and of the vector index entry of a prefix (the first
// two bytes of an address).
std::size_t XdbEntryOffset(std::string_view bytes, bool ipv6, std::size_t index);
std::size_t XdbVectorOffset(std::size_t prefix);

std::string XdbBytes(const XdbFile &file);

void PutUint16Le(std::string &bytes, std::size_t offset, std::uint16_t value);
