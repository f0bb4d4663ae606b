#pragma once

#include "dataformat.h"
#include "ip2regionrecord.h"
#include "locationsource.h"
#include "openeddatafile.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace service {

// The ip2region database file: an 8-byte header with the offsets of the first and the last 12-byte
// index block, then blocks of start address, inclusive end address and data pointer (low 24 bits the
// record's offset, high 8 bits its length). Read whole and checked for many lookups; mapped as it
// lies for one, which reads only the blocks of its search and the record that it finds.
class Ip2regionSource final : public LocationSource
{
public:
    // Every block is checked here for many lookups; for one, the header alone, and the lookup checks
    // the record it finds. Either way a lookup never reads outside the file. Gives the database, or a
    // phrase that says what is wrong with the file.
    static quellory::Result<Ip2regionSource> Load(const OpenedDataFile &file, LoadFor purpose = LoadFor::ManyLookups);
    // The same for the file at file, or one line "FILE: what is wrong".
    static quellory::Result<Ip2regionSource> Load(const std::filesystem::path &file,
                                                  std::size_t maxBytes = DefaultMaxDataBytes,
                                                  LoadFor purpose = LoadFor::ManyLookups);

    // The record of the block that holds address; nothing when no block does.
    std::optional<Ip2regionRecord> Find(std::uint32_t address) const;

    std::size_t BlockCount() const { return m_blockCount; }

    // The file holds IPv4 only, in Chinese, and keeps no date.
    std::optional<SourceRecord> Find(const IpAddress &address) const override;
    std::optional<std::uint64_t> KeyOf(const IpAddress &address) const override;
    bool HoldsIpv4() const override { return true; }
    bool HoldsIpv6() const override { return false; }
    std::string_view Format() const override { return "ip2region"; }
    std::size_t Ranges() const override { return m_blockCount; }
    std::optional<std::chrono::system_clock::time_point> BuiltAt() const override { return std::nullopt; }

    struct Block
    {
        std::uint32_t first;
        std::uint32_t last;
    };
    // The address range of a block, in address order.
    Block BlockAt(std::size_t index) const;

private:
    Ip2regionSource(FileBytes bytes, std::size_t firstBlock, std::size_t blockCount, LoadFor purpose);

    const char *BlockBytes(std::size_t index) const;
    // The data pointer of the block that holds address: the record's offset and length, which tell
    // it apart from the file's other records.
    std::optional<std::uint32_t> DataPointerOf(std::uint32_t address) const;
    Ip2regionRecord RecordAt(std::uint32_t dataPointer) const;

    FileBytes m_bytes;
    std::size_t m_firstBlock;
    std::size_t m_blockCount;
    // For each value of an address's top 15 bits, the first block that ends at or after the first
    // address with them; one more, the block count, at the end. A lookup searches only from there to
    // the next value's entry: a few blocks in cache instead of twenty steps over megabytes. Empty for
    // one lookup, which searches every block.
    std::vector<std::uint32_t> m_firstBlockOfPrefix;
};

// ip2region keeps no mark of its own: a file is taken for one when its header's index begins past the
// header and inside the file, and ends no earlier than it begins. One cut short or broken further on
// still is, so that the load says what is wrong with it.
extern const DataFormat Ip2RegionFormat;

} // namespace service
