/*
 * Loads a data file with the reader that its content calls for, whatever the file is called. A
 * look at the file's tail, then at its head, settles the format; the chosen reader is then given
 * the path, not the stream used for looking. Each way out gives either a source behind the common
 * interface or a text that says what failed.
 */
#include "locationdata.h"

#include "ipdbsource.h"
#include "maxminddbsource.h"
#include "regiondatabase.h"

#include <algorithm>
#include <array>
#include <fstream>

namespace service {

namespace {

enum class DataFormat { Ip2Region, MaxMindDb, Ipdb };

bool EndsWithMaxMindMetadata(std::ifstream &in, std::uintmax_t size)
{
    // A file shorter than the reach is searched whole, from offset 0.
    const std::size_t tailSize = std::size_t(std::min<std::uintmax_t>(size, MaxMindMetadataReach));
    std::string tail(tailSize, '\0');
    in.seekg(std::streamoff(size - tailSize));
    if (!in.read(tail.data(), std::streamsize(tailSize)))
        return false;
    return tail.find(MaxMindMetadataMarker) != std::string::npos;
}

// A 4-byte big-endian length, then that much JSON metadata that names the tree's nodes.
bool BeginsWithIpdbMetadata(std::ifstream &in, std::uintmax_t size)
{
    std::array<unsigned char, 4> length{};
    in.seekg(0);
    if (!in.read(reinterpret_cast<char *>(length.data()), length.size()))
        return false;
    // The bytes 0, 0, 1, 44 give 256 + 44 = 300. The casts come first so that the shifts are done
    // unsigned.
    const std::uint32_t metadataLength =
        std::uint32_t(length[0]) << 24 | std::uint32_t(length[1]) << 16 | std::uint32_t(length[2]) << 8 | length[3];
    constexpr std::uint32_t LongestMetadata = 64 * 1024;
    // Checked before the string is allocated, as the first four bytes of another format may read
    // as a huge length. Two bytes is the shortest JSON object, and size - 4 cannot wrap once four
    // bytes have been read.
    if (metadataLength < 2 || metadataLength > LongestMetadata || metadataLength > size - 4)
        return false;
    std::string metadata(metadataLength, '\0');
    if (!in.read(metadata.data(), metadataLength))
        return false;
    return metadata.front() == '{' && metadata.find("\"node_count\"") != std::string::npos;
}

// Anything that is not recognised goes to the ip2region reader, whose checks then say what is wrong.
DataFormat DataFormatOf(const std::filesystem::path &file)
{
    std::error_code error;
    // A FIFO or device is not opened here, where reading it could wait for ever.
    if (!std::filesystem::is_regular_file(file, error))
        return DataFormat::Ip2Region;
    const std::uintmax_t size = std::filesystem::file_size(file, error);
    std::ifstream in(file, std::ios::binary);
    if (error || !in)
        return DataFormat::Ip2Region;
    if (EndsWithMaxMindMetadata(in, size))
        return DataFormat::MaxMindDb;
    // A failed read of the tail leaves the stream's fail bit set, and the seek to the head would
    // then fail too.
    in.clear();
    if (BeginsWithIpdbMetadata(in, size))
        return DataFormat::Ipdb;
    return DataFormat::Ip2Region;
}

std::variant<std::unique_ptr<const LocationSource>, std::string> LoadRegionSource(const std::filesystem::path &file,
                                                                                  std::size_t maxBytes)
{
    auto loaded = RegionDatabase::Load(file, maxBytes);
    // The database is moved to the heap, to be owned through the interface that the other formats
    // share.
    if (auto *database = std::get_if<RegionDatabase>(&loaded))
        return std::make_unique<const RegionDatabase>(std::move(*database));
    return std::get<std::string>(std::move(loaded));
}

} // namespace

std::variant<std::unique_ptr<const LocationSource>, std::string> LoadLocationSource(const std::filesystem::path &file,
                                                                                    std::size_t maxBytes)
{
    switch (DataFormatOf(file)) {
    case DataFormat::MaxMindDb:
        return LoadMaxMindSource(file, maxBytes);
    case DataFormat::Ipdb:
        return LoadIpdbSource(file, maxBytes);
    case DataFormat::Ip2Region:
        break;
    }
    return LoadRegionSource(file, maxBytes);
}

} // namespace service
