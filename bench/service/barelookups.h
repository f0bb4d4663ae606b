#pragma once

// The floors of the service's lookups: each format's own search structure walked bare, as any lookup
// in the file must walk it at the least, with nothing checked, no record read and nothing made. Each
// reads the file on its own, and gives where an IPv4 address leads in it.

#include <maxminddb.h>

#include <cstdint>
#include <filesystem>
#include <string>

// ip2region: a binary search of the file's whole index of 12-byte blocks, for the data pointer of the
// block that holds the address (0 for none).
class BareRegionIndex
{
public:
    explicit BareRegionIndex(const std::filesystem::path &file);

    std::uint32_t Find(std::uint32_t address) const;

private:
    std::string m_bytes;
    const char *m_index = nullptr;
    std::size_t m_blockCount = 0;
};

// An IPv4 xdb file's vector index, for the entries that begin with the address's first two bytes,
// then a binary search of them, for the region's offset (0 for none).
class BareXdbIndex
{
public:
    explicit BareXdbIndex(const std::filesystem::path &file);

    std::uint32_t Find(std::uint32_t address) const;

private:
    std::string m_bytes;
};

// A MaxMind DB file's search tree, as libmaxminddb maps it, walked from where IPv4 begins for 32
// bits or until a record, its nodes' records read as they lie: gives the child where the walk ends.
class BareMmdbTree
{
public:
    explicit BareMmdbTree(const std::filesystem::path &file);
    ~BareMmdbTree();
    BareMmdbTree(const BareMmdbTree &) = delete;
    BareMmdbTree &operator=(const BareMmdbTree &) = delete;

    std::uint32_t Find(std::uint32_t address) const;

private:
    template <unsigned RecordBits> std::uint32_t Walk(std::uint32_t address) const;
    std::uint32_t Child(std::uint32_t node, bool right) const;

    MMDB_s m_mmdb{};
    std::uint32_t m_ipv4Start = 0;
};

// An ipdb file's tree of 8-byte nodes, walked likewise from under ::ffff:0:0/96.
class BareIpdbTree
{
public:
    explicit BareIpdbTree(const std::filesystem::path &file);

    std::uint32_t Find(std::uint32_t address) const;

private:
    std::uint32_t Child(std::uint32_t node, bool right) const;

    std::string m_bytes;
    const unsigned char *m_nodes = nullptr;
    std::uint32_t m_nodeCount = 0;
    std::uint32_t m_ipv4Start = 0;
};
