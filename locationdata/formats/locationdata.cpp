#include "locationdata.h"

#include "filedescriptor.h"
#include "ipdbsource.h"
#include "maxminddbsource.h"
#include "regiondatabase.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>

namespace service {

namespace {

enum class DataFormat { Ip2Region, MaxMindDb, Ipdb };

// A 4-byte big-endian length, then that much JSON metadata that names the tree's nodes.
bool BeginsWithIpdbMetadata(int descriptor, std::uintmax_t size)
{
    std::array<unsigned char, 4> length{};
    if (!ReadFully(descriptor, reinterpret_cast<char *>(length.data()), length.size(), 0))
        return false;
    const std::uint32_t metadataLength =
        std::uint32_t(length[0]) << 24 | std::uint32_t(length[1]) << 16 | std::uint32_t(length[2]) << 8 | length[3];
    if (metadataLength < 2 || metadataLength > size - length.size())
        return false;
    // The metadata names the tree's nodes near its start; its head tells an ipdb file.
    std::string head(std::min<std::size_t>(metadataLength, 64 * 1024), '\0');
    if (!ReadFully(descriptor, head.data(), head.size(), off_t(length.size())))
        return false;
    return head.front() == '{' && head.find("\"node_count\"") != std::string::npos;
}

// Anything that is not recognised goes to the ip2region reader, whose checks then say what is wrong.
DataFormat DataFormatOf(const std::filesystem::path &file)
{
    // Opened without waiting, so that a FIFO or device in the file's place is not waited on here.
    const FileDescriptor descriptor(open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    struct stat status
    {
    };
    if (descriptor.Get() < 0 || fstat(descriptor.Get(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_size < 4)
        return DataFormat::Ip2Region;
    const auto size = std::uintmax_t(status.st_size);
    if (HasMaxMindMetadataMarker(descriptor.Get(), size))
        return DataFormat::MaxMindDb;
    if (BeginsWithIpdbMetadata(descriptor.Get(), size))
        return DataFormat::Ipdb;
    return DataFormat::Ip2Region;
}

std::variant<std::unique_ptr<const LocationSource>, std::string> LoadRegionSource(const std::filesystem::path &file,
                                                                                  std::size_t maxBytes)
{
    auto loaded = RegionDatabase::Load(file, maxBytes);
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
