/*
 * Walks the search structures of four IP database formats with as little work as each allows. The
 * constructors do the work needed once, such as loading or mapping the file and finding where its
 * index or its IPv4 subtree starts; Find then only searches. Two formats share SearchBlocks, a
 * binary search over sorted address ranges, and two follow one address bit per tree node. Offsets
 * from the files are used as they are read, so the files must be well formed.
 */
#include "barelookups.h"

#include <charconv>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace {

std::string FileBytes(const std::filesystem::path &file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + file.string());
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// memcpy allows any alignment, which the 14-byte entries need. The bytes are taken in the
// machine's own order, so this gives little-endian values on a little-endian machine.
std::uint32_t Uint32Le(const char *bytes)
{
    std::uint32_t value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

// Each shifted byte is widened to unsigned 32 bits first, so a high bit in the top byte never
// lands in a signed int.
std::uint32_t Uint32Be(const unsigned char *bytes)
{
    return std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 | std::uint32_t{bytes[2]} << 8 | bytes[3];
}

constexpr std::size_t RegionBlockSize = 12;

// A binary search of count blocks of blockSize bytes, each a little-endian first and last address
// and, at valueAt, what the address leads to; 0 for no block.
template <std::size_t blockSize, std::size_t valueAt>
std::uint32_t SearchBlocks(const char *blocks, std::size_t count, std::uint32_t address)
{
    // The block sought, if there is one, lies in [low, high). The blocks must be sorted and must
    // not overlap; a count of 0 skips the loop.
    std::size_t low = 0;
    std::size_t high = count;
    while (low < high) {
        const std::size_t middle = (low + high) / 2;
        const char *block = blocks + middle * blockSize;
        if (address < Uint32Le(block))
            high = middle;
        else if (address > Uint32Le(block + 4))
            low = middle + 1;
        else
            return Uint32Le(block + valueAt);
    }
    // The address lies in a gap between blocks or outside them all.
    return 0;
}

} // namespace

BareRegionIndex::BareRegionIndex(const std::filesystem::path &file) : m_bytes(FileBytes(file))
{
    const std::uint32_t first = Uint32Le(m_bytes.data());
    const std::uint32_t last = Uint32Le(m_bytes.data() + 4);
    m_index = m_bytes.data() + first;
    // last is the offset of the last block itself, not of the end, hence the 1 added: offsets 1000
    // and 1024 make 24 / 12 + 1 = 3 blocks.
    m_blockCount = (last - first) / RegionBlockSize + 1;
}

std::uint32_t BareRegionIndex::Find(std::uint32_t address) const
{
    return SearchBlocks<RegionBlockSize, 8>(m_index, m_blockCount, address);
}

BareXdbIndex::BareXdbIndex(const std::filesystem::path &file) : m_bytes(FileBytes(file)) {}

std::uint32_t BareXdbIndex::Find(std::uint32_t address) const
{
    constexpr std::size_t VectorIndex = 256;
    constexpr std::size_t EntrySize = 14;
    const char *vector = m_bytes.data() + VectorIndex + (address >> 16) * 8;
    const std::uint32_t first = Uint32Le(vector);
    // Here the second offset is the end of the entries, so nothing is added to the count, and
    // equal offsets make an empty search that gives 0.
    return SearchBlocks<EntrySize, 10>(m_bytes.data() + first, (Uint32Le(vector + 4) - first) / EntrySize, address);
}

BareMmdbTree::BareMmdbTree(const std::filesystem::path &file)
{
    if (MMDB_open(file.c_str(), MMDB_MODE_MMAP, &m_mmdb) != MMDB_SUCCESS)
        throw std::runtime_error("cannot open " + file.string() + " as a MaxMind DB");
    // An IPv6 tree keeps IPv4 below 96 zero bits.
    for (int bit = 0; m_mmdb.metadata.ip_version == 6 && bit < 96 && m_ipv4Start < m_mmdb.metadata.node_count; ++bit)
        m_ipv4Start = Child(m_ipv4Start, false);
}

BareMmdbTree::~BareMmdbTree() { MMDB_close(&m_mmdb); }

std::uint32_t BareMmdbTree::Child(std::uint32_t node, bool right) const
{
    MMDB_search_node_s read{};
    MMDB_read_node(&m_mmdb, node, &read);
    return std::uint32_t(right ? read.right_record : read.left_record);
}

// The record size is a template argument, so that Find chooses the layout once per lookup and not
// at every bit.
template <unsigned RecordBits> std::uint32_t BareMmdbTree::Walk(std::uint32_t address) const
{
    // Two records of RecordBits bits in bytes: 6, 7 or 8 for 24, 28 or 32 bits.
    constexpr std::size_t NodeBytes = RecordBits / 4;
    const unsigned char *const tree = m_mmdb.file_content;
    const std::uint32_t nodeCount = m_mmdb.metadata.node_count;
    std::uint32_t node = m_ipv4Start;
    // A value of nodeCount or more is no node but the end of the walk. If m_ipv4Start is already
    // such a value, it is returned at once.
    for (int bit = 31; bit >= 0 && node < nodeCount; --bit) {
        const unsigned char *b = tree + std::size_t{node} * NodeBytes;
        const bool right = address >> bit & 1;
        // In the 28-bit layout a byte b[3] of 0xAB gives the left record the top bits 0xA000000
        // and the right one 0xB000000.
        if constexpr (RecordBits == 24) {
            b += right ? 3 : 0;
            node = std::uint32_t{b[0]} << 16 | std::uint32_t{b[1]} << 8 | b[2];
        } else if constexpr (RecordBits == 28) {
            // The middle byte holds the high four bits of both records.
            node =
                right
                    ? (std::uint32_t{b[3]} & 0x0f) << 24 | std::uint32_t{b[4]} << 16 | std::uint32_t{b[5]} << 8 | b[6]
                    : (std::uint32_t{b[3]} & 0xf0) << 20 | std::uint32_t{b[0]} << 16 | std::uint32_t{b[1]} << 8 | b[2];
        } else {
            node = Uint32Be(b + (right ? 4 : 0));
        }
    }
    return node;
}

std::uint32_t BareMmdbTree::Find(std::uint32_t address) const
{
    switch (m_mmdb.metadata.record_size) {
    case 24:
        return Walk<24>(address);
    case 28:
        return Walk<28>(address);
    default:
        return Walk<32>(address);
    }
}

BareIpdbTree::BareIpdbTree(const std::filesystem::path &file) : m_bytes(FileBytes(file))
{
    const auto *bytes = reinterpret_cast<const unsigned char *>(m_bytes.data());
    // The file starts with a 4-byte big-endian length, then the metadata of that length, then the
    // nodes.
    const std::uint32_t metadataLength = Uint32Be(bytes);
    const std::string_view metadata = std::string_view(m_bytes).substr(4, metadataLength);
    // The metadata's JSON names the count as "node_count":N.
    constexpr std::string_view CountName = "\"node_count\":";
    const std::size_t count = metadata.find(CountName);
    if (count == std::string_view::npos)
        throw std::runtime_error(file.string() + " names no node_count");
    // The digits must follow the colon directly. Without them m_nodeCount stays 0, no walk takes a
    // step and Find gives 0.
    std::from_chars(metadata.data() + count + CountName.size(), metadata.data() + metadata.size(), m_nodeCount);
    m_nodes = bytes + 4 + metadataLength;
    // ::ffff:0:0/96: 80 zero bits, then 16 one bits.
    std::uint32_t node = 0;
    // Declared outside the loop, since its value afterwards tells whether all 96 steps were taken.
    int bit = 0;
    for (; bit < 96 && node < m_nodeCount; ++bit)
        node = Child(node, bit >= 80);
    // If the walk ended early there is no node for the prefix, and the start falls back to the
    // root.
    m_ipv4Start = bit == 96 ? node : 0;
}

std::uint32_t BareIpdbTree::Child(std::uint32_t node, bool right) const
{
    // The node number is widened before the multiplication, so that the offset cannot wrap at 32
    // bits.
    return Uint32Be(m_nodes + std::size_t{node} * 8 + (right ? 4 : 0));
}

std::uint32_t BareIpdbTree::Find(std::uint32_t address) const
{
    std::uint32_t node = m_ipv4Start;
    for (int bit = 31; bit >= 0 && node < m_nodeCount; --bit)
        node = Child(node, address >> bit & 1);
    return node;
}
