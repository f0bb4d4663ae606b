/*
 * Answers IPv4 lookups by binary search over the sorted index blocks of a file held as raw bytes.
 * Load checks the header, and for anything but a single lookup every block as well; the
 * constructor then builds a table by address prefix that narrows each search. A search yields a
 * data pointer, which serves both as the record's key and as the place to read its text from.
 */
#include "ip2regionsource.h"

#include "littleendian.h"

#include <algorithm>
#include <array>
#include <memory>

namespace service {

using quellory::Failure;
using quellory::Result;

namespace {

constexpr std::size_t HeaderSize = 8;
constexpr std::size_t BlockSize = 12;
// After the block's first and last address.
constexpr std::size_t DataPointerInBlock = 8;
constexpr std::size_t CityIdSize = 4;
// Lookups start from an index of the addresses' top 15 bits.
constexpr int PrefixShift = 17;
// 2^15 = 32,768 prefixes, each covering 131,072 addresses.
constexpr std::uint32_t PrefixCount = 1u << (32 - PrefixShift);

struct DataPointer
{
    std::size_t offset;
    std::size_t length;
};

// For example, 0x2D000100 is a record of 45 bytes at offset 256.
DataPointer ReadDataPointer(std::uint32_t pointer) { return {pointer & 0xffffff, pointer >> 24}; }

// The record lies inside a file of fileSize bytes, past the header, and holds its city id.
bool PointsInside(DataPointer data, std::size_t fileSize)
{
    // The sum cannot overflow, as the offset is below 2^24 and the length at most 255.
    return data.offset >= HeaderSize && data.length >= CityIdSize && data.offset + data.length <= fileSize;
}

// Looser than Load on purpose: neither the spacing of the blocks nor the end of the index is
// tested here.
bool IsIp2regionFile(const OpenedDataFile &file)
{
    std::array<char, HeaderSize> header{};
    if (!file.ReadAt(0, header.data(), header.size()))
        return false;
    const std::uint32_t firstBlock = ReadUint32Le(header.data());
    const std::uint32_t lastBlock = ReadUint32Le(header.data() + 4);
    return firstBlock >= HeaderSize && firstBlock < file.Size() && lastBlock >= firstBlock;
}

LoadedSource LoadIp2regionSource(const OpenedDataFile &file, LoadFor purpose)
{
    Result<Ip2regionSource> loaded = Ip2regionSource::Load(file, purpose);
    if (!loaded)
        return std::move(loaded).TakeFailure();
    return std::unique_ptr<const LocationSource>(std::make_unique<const Ip2regionSource>(std::move(loaded).Value()));
}

} // namespace

const DataFormat Ip2RegionFormat{"ip2region", IsIp2regionFile, LoadIp2regionSource};

Result<Ip2regionSource> Ip2regionSource::Load(const std::filesystem::path &file, std::size_t maxBytes, LoadFor purpose)
{
    return OpenThenLoad(file, maxBytes, [purpose](const OpenedDataFile &opened) { return Load(opened, purpose); });
}

Result<Ip2regionSource> Ip2regionSource::Load(const OpenedDataFile &file, LoadFor purpose)
{
    Result<FileBytes> read = FileBytes::Of(file, KeptFor(purpose));
    if (!read)
        return std::move(read).TakeFailure();
    // Only offsets found through this view are handed on, never pointers, because the bytes
    // themselves are moved into the source.
    const std::string_view bytes = read->View();
    if (bytes.size() < HeaderSize)
        return Failure{"cut short, " + std::to_string(bytes.size()) + " bytes hold no header"};

    const std::size_t firstBlock = ReadUint32Le(bytes.data());
    const std::size_t lastBlock = ReadUint32Le(bytes.data() + 4);
    // lastBlock is where the last block starts, not where the index ends, so a whole block must
    // still fit after it.
    if (firstBlock < HeaderSize || lastBlock < firstBlock || (lastBlock - firstBlock) % BlockSize != 0 ||
        lastBlock + BlockSize > bytes.size())
        return Failure{"the header's index (" + std::to_string(firstBlock) + " to " + std::to_string(lastBlock) +
                       ") lies outside the file's " + std::to_string(bytes.size()) + " bytes"};

    // Both ends count: offsets 8 and 32 give 24 / 12 + 1 = 3 blocks.
    const std::size_t blockCount = (lastBlock - firstBlock) / BlockSize + 1;
    // Leaves before the loop, which would touch every block of the mapped file for the sake of one
    // address.
    if (purpose == LoadFor::OneLookup)
        return Ip2regionSource(std::move(read).Value(), firstBlock, blockCount, purpose);
    // Means nothing until the first block is read, hence the index > 0 below: that block may start
    // at address 0. Gaps between blocks are allowed.
    std::uint32_t previousLast = 0;
    for (std::size_t index = 0; index < blockCount; ++index) {
        const char *block = bytes.data() + firstBlock + index * BlockSize;
        const std::uint32_t first = ReadUint32Le(block);
        const std::uint32_t last = ReadUint32Le(block + 4);
        // Binary search needs the blocks in address order, without overlap.
        if (last < first || (index > 0 && first <= previousLast))
            return Failure{"index block " + std::to_string(index) + " is out of address order"};
        previousLast = last;
        const DataPointer data = ReadDataPointer(ReadUint32Le(block + DataPointerInBlock));
        if (!PointsInside(data, bytes.size()))
            return Failure{"index block " + std::to_string(index) + " points outside the file"};
    }
    return Ip2regionSource(std::move(read).Value(), firstBlock, blockCount, purpose);
}

Ip2regionSource::Ip2regionSource(FileBytes bytes, std::size_t firstBlock, std::size_t blockCount, LoadFor purpose)
    : m_bytes(std::move(bytes)), m_firstBlock(firstBlock), m_blockCount(blockCount)
{
    if (purpose == LoadFor::OneLookup)
        return;
    // The extra entry lets a lookup read prefix + 1 even for the last prefix. The block count fits
    // 32 bits, as both offsets it comes from do.
    m_firstBlockOfPrefix.assign(PrefixCount + 1, std::uint32_t(blockCount));
    std::size_t block = 0;
    // Blocks are in address order, so block only moves forward and one pass over them fills the
    // whole table.
    for (std::uint32_t prefix = 0; prefix < PrefixCount; ++prefix) {
        while (block < m_blockCount && BlockAt(block).last < prefix << PrefixShift)
            ++block;
        m_firstBlockOfPrefix[prefix] = std::uint32_t(block);
    }
}

const char *Ip2regionSource::BlockBytes(std::size_t index) const
{
    return m_bytes.View().data() + m_firstBlock + index * BlockSize;
}

Ip2regionSource::Block Ip2regionSource::BlockAt(std::size_t index) const
{
    const char *block = BlockBytes(index);
    return {ReadUint32Le(block), ReadUint32Le(block + 4)};
}

std::optional<std::uint32_t> Ip2regionSource::DataPointerOf(std::uint32_t address) const
{
    // The block that holds address ends at or after its prefix's first address, and is at the latest
    // the first block to reach past the prefix.
    const std::uint32_t prefix = address >> PrefixShift;
    const bool indexed = !m_firstBlockOfPrefix.empty();
    std::size_t low = indexed ? m_firstBlockOfPrefix[prefix] : 0;
    std::size_t high =
        indexed ? std::min<std::size_t>(m_firstBlockOfPrefix[prefix + 1] + 1, m_blockCount) : m_blockCount;
    // The candidates are low up to but not including high; an address in a gap between blocks
    // empties that range and gets nothing.
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        const Block block = BlockAt(middle);
        if (address < block.first) {
            high = middle;
        } else if (address > block.last) {
            low = middle + 1;
        } else {
            const std::uint32_t pointer = ReadUint32Le(BlockBytes(middle) + DataPointerInBlock);
            // Every block of a file read for many lookups was checked as it was loaded; one mapped
            // for a single lookup is checked here, at the one block it finds.
            if (!PointsInside(ReadDataPointer(pointer), m_bytes.View().size()))
                return std::nullopt;
            return pointer;
        }
    }
    return std::nullopt;
}

// Takes a pointer that has passed PointsInside, as those from DataPointerOf have; substr throws
// for an offset past the end. The names in the result point into m_bytes.
Ip2regionRecord Ip2regionSource::RecordAt(std::uint32_t dataPointer) const
{
    const DataPointer data = ReadDataPointer(dataPointer);
    return ReadIp2regionRecord(m_bytes.View().substr(data.offset, data.length));
}

std::optional<Ip2regionRecord> Ip2regionSource::Find(std::uint32_t address) const
{
    const std::optional<std::uint32_t> dataPointer = DataPointerOf(address);
    if (!dataPointer)
        return std::nullopt;
    return RecordAt(*dataPointer);
}

// Finds the block but leaves the record's text unread. Addresses in different blocks that share a
// data pointer get the same key.
std::optional<std::uint64_t> Ip2regionSource::KeyOf(const IpAddress &address) const
{
    if (address.family != IpAddress::Family::V4)
        return std::nullopt;
    return DataPointerOf(address.Ipv4());
}

std::optional<SourceRecord> Ip2regionSource::Find(const IpAddress &address) const
{
    if (address.family != IpAddress::Family::V4)
        return std::nullopt;
    const std::optional<std::uint32_t> dataPointer = DataPointerOf(address.Ipv4());
    if (!dataPointer)
        return std::nullopt;
    // The record's area has no place in the result and is dropped.
    const Ip2regionRecord region = RecordAt(*dataPointer);
    SourceRecord record;
    record.country = region.country;
    record.countryInChinese = true;
    record.subdivision = region.province;
    record.subdivisionInChinese = true;
    record.city = region.city;
    record.isp = region.isp;
    record.cityId = region.cityId;
    // The same value that KeyOf gives for this address.
    record.key = *dataPointer;
    return record;
}

} // namespace service
