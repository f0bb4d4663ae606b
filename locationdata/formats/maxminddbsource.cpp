#include "maxminddbsource.h"

#include "filedescriptor.h"
#include "mmdbrecord.h"
#include "triecheck.h"
#include "trieipv4ranges.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <maxminddb.h>
#include <sys/mman.h>
#include <sys/sendfile.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace service {

using quellory::Failure;
using quellory::Result;

namespace {

// The metadata follows the last of these markers, within the file's last 128 KiB.
constexpr std::string_view MetadataMarker = "\xAB\xCD\xEFMaxMind.com";
constexpr std::size_t MetadataReach = 128 * 1024;

// Between the search tree and the data section.
constexpr std::uint64_t SeparatorBytes = 16;

// Where an IPv6 tree keeps IPv4: at ::a.b.c.d, below 96 zero bits.
constexpr unsigned Ipv4DepthInIpv6 = 96;

// The IPv4 table's value for addresses that lead to no record.
constexpr std::uint32_t NoRecord = 0xffffffff;

// The most records that the IPv4 table decodes: a country file's few hundred fit many times over; a
// city file's hundreds of thousands would double the memory that the file's copy takes, and its
// lookups walk the tree instead.
constexpr std::size_t MostTableRecords = 65536;

// What decoding the table's records may walk over in maps, in all: so many times the data section,
// and at least LeastWalk. A real file's records walk their own bytes and a little of the maps they
// share (a country's names are read once for all): the registry country file walks 0.8 times its
// data section, GeoLite2 Country 1.6 times. A file whose records share a map that no read finds its
// keys in would take time of its size for each record, hundreds of times its size in all.
constexpr std::uint64_t WalkPerDataByte = 16;
constexpr std::uint64_t LeastWalk = std::uint64_t{1} << 20;

// What MMDB_open's status says of the file, as the rest of a "FILE: ..." line.
std::string OpenFailure(int status, std::uintmax_t size)
{
    std::string what;
    switch (status) {
    case MMDB_FILE_OPEN_ERROR:
        return SystemFailure("cannot be opened");
    case MMDB_IO_ERROR:
        return SystemFailure("cannot be mapped into memory");
    case MMDB_OUT_OF_MEMORY_ERROR:
        return "does not fit into memory (" + std::to_string(size) + " bytes)";
    // Opening decodes no more than the metadata, so that decoding errors are the metadata's.
    case MMDB_INVALID_METADATA_ERROR:
    case MMDB_INVALID_DATA_ERROR:
    case MMDB_INVALID_LOOKUP_PATH_ERROR:
    case MMDB_LOOKUP_PATH_DOES_NOT_MATCH_DATA_ERROR:
        what = "the MaxMind DB metadata is unusable: cut short, a field missing or of the wrong type, or a search "
               "tree larger than the file";
        break;
    case MMDB_UNKNOWN_DATABASE_FORMAT_ERROR:
        what = "the MaxMind DB metadata gives a record size or binary format version that cannot be read";
        break;
    case MMDB_CORRUPT_SEARCH_TREE_ERROR:
        what = "the search tree is corrupt";
        break;
    default:
        what = "cannot be read as a MaxMind DB";
        break;
    }
    return what + " (libmaxminddb: " + MMDB_strerror(status) + ")";
}

class MaxMindSource final : public LocationSource
{
public:
    MaxMindSource() = default;
    ~MaxMindSource() override
    {
        if (m_open)
            MMDB_close(&m_mmdb);
    }
    MaxMindSource(const MaxMindSource &) = delete;
    MaxMindSource &operator=(const MaxMindSource &) = delete;

    // Maps the file at openPath and checks it, or says what is wrong with it.
    Result<void> Open(const std::string &openPath, std::uintmax_t size, std::size_t maxBytes, LoadFor purpose);

    std::optional<SourceRecord> Find(const IpAddress &address) const override;
    std::optional<std::uint64_t> KeyOf(const IpAddress &address) const override;
    // An IPv6 tree holds IPv4 addresses under ::/96.
    bool HoldsIpv4() const override { return true; }
    bool HoldsIpv6() const override { return m_mmdb.metadata.ip_version == 6; }
    std::string_view Format() const override { return "mmdb"; }
    std::size_t Ranges() const override { return m_ranges; }
    std::optional<std::chrono::system_clock::time_point> BuiltAt() const override
    {
        return std::chrono::system_clock::time_point(std::chrono::seconds(m_mmdb.metadata.build_epoch));
    }

private:
    // The IPv4 table, built from the checked tree; none when the tree's IPv4 part shares nodes so
    // much that walking it would take longer than the tree is large. Refused when decoding its
    // records would walk more than their budget (WalkPerDataByte).
    Result<void> BuildIpv4Table(const TrieChildren &children, std::string_view dataBytes);
    // Where in the data the tree leads address, by libmaxminddb's walk; nothing where it leads to no record.
    std::optional<std::size_t> WalkTree(const IpAddress &address) const;

    MMDB_s m_mmdb{};
    bool m_open = false;
    // The data section up to the metadata, where records lie.
    MmdbData m_data{{}};
    std::size_t m_dataSize = 0;
    std::size_t m_ranges = 0;
    // The IPv4 lookups: each range's index into m_records, or NoRecord.
    std::optional<Ipv4RangeTable> m_ipv4;
    std::vector<SourceRecord> m_records;
};

Result<void> MaxMindSource::Open(const std::string &openPath, std::uintmax_t size, std::size_t maxBytes,
                                 LoadFor purpose)
{
    const int status = MMDB_open(openPath.c_str(), MMDB_MODE_MMAP, &m_mmdb);
    if (status != MMDB_SUCCESS)
        return Failure{OpenFailure(status, size)};
    m_open = true;

    // The file may have grown since it was looked at.
    if (Result<void> checked = CheckDataFile(true, std::uintmax_t(m_mmdb.file_size), maxBytes); !checked)
        return checked;

    // libmaxminddb counts the metadata into the data section; a record that points there points past the data.
    const std::uint8_t *const dataEnd = m_mmdb.metadata_section - MetadataMarker.size();
    if (dataEnd < m_mmdb.data_section)
        return Failure{"the search tree of " + std::to_string(m_mmdb.metadata.node_count) +
                       " nodes that the metadata gives runs into the metadata"};
    const auto dataSize = std::uint64_t(dataEnd - m_mmdb.data_section);
    const std::string_view dataBytes(reinterpret_cast<const char *>(m_mmdb.data_section), std::size_t(dataSize));
    m_data = MmdbData(dataBytes);
    m_dataSize = dataBytes.size();

    TrieShape shape;
    shape.nodeCount = m_mmdb.metadata.node_count;
    shape.depth = m_mmdb.depth;
    shape.firstRecord = std::uint64_t(shape.nodeCount) + SeparatorBytes;
    shape.recordsEnd = shape.firstRecord + dataSize;
    // MMDB_read_node fails on a record that points outside libmaxminddb's data section, having read
    // it: CheckTrie then tells where it points.
    const auto children = [this](std::uint32_t node) {
        MMDB_search_node_s read{};
        MMDB_read_node(&m_mmdb, node, &read);
        return std::pair(std::uint32_t(read.left_record), std::uint32_t(read.right_record));
    };
    // One lookup reads the tree as it lies: libmaxminddb's walk goes no deeper than the tree's depth
    // and checks each record it meets, so a loop or a stray pointer fails that lookup alone.
    if (purpose == LoadFor::OneLookup)
        return {};
    Result<std::size_t> checked = CheckTrie(shape, children);
    if (!checked)
        return std::move(checked).TakeFailure();
    m_ranges = *checked;
    return BuildIpv4Table(children, dataBytes);
}

Result<void> MaxMindSource::BuildIpv4Table(const TrieChildren &children, std::string_view dataBytes)
{
    const std::uint32_t nodeCount = m_mmdb.metadata.node_count;
    std::uint32_t start = 0;
    for (unsigned bit = 0; HoldsIpv6() && bit < Ipv4DepthInIpv6 && start < nodeCount; ++bit)
        start = children(start).first;
    std::optional<std::vector<Ipv4RangeTable::Range>> ranges =
        TrieIpv4Ranges(nodeCount, start, children, MostTableRecords);
    if (!ranges)
        return {};
    std::uint64_t walked = 0;
    const MmdbData counted(dataBytes, walked);
    const std::uint64_t budget = std::max(WalkPerDataByte * dataBytes.size(), LeastWalk);
    // Each record decoded once, however many ranges lead to it or point at its value.
    std::unordered_map<std::size_t, std::uint32_t> recordOfValue;
    MmdbNamesRead namesRead;
    for (Ipv4RangeTable::Range &range : *ranges) {
        if (range.value == nodeCount) {
            range.value = NoRecord;
            continue;
        }
        const std::size_t offset = range.value - nodeCount - SeparatorBytes;
        const auto [place, added] =
            recordOfValue.try_emplace(counted.ValueOffset(offset), std::uint32_t(m_records.size()));
        if (added) {
            m_records.push_back(ReadMmdbRecord(counted, offset, &namesRead));
            if (walked > budget)
                return Failure{"reading its records walks more than " + std::to_string(budget) +
                               " bytes of their maps, the most that a data section of " +
                               std::to_string(dataBytes.size()) +
                               " bytes allows: records share a map too large to be read again for each"};
        }
        range.value = place->second;
    }
    m_records.shrink_to_fit();
    m_ipv4.emplace(std::move(*ranges));
    return {};
}

std::optional<std::uint64_t> MaxMindSource::KeyOf(const IpAddress &address) const
{
    if (address.family == IpAddress::Family::V4 && m_ipv4) {
        const std::uint32_t record = m_ipv4->Find(address.Ipv4());
        if (record == NoRecord)
            return std::nullopt;
        return m_records[record].key;
    }
    const std::optional<std::size_t> offset = WalkTree(address);
    if (!offset)
        return std::nullopt;
    return m_data.ValueOffset(*offset);
}

std::optional<SourceRecord> MaxMindSource::Find(const IpAddress &address) const
{
    if (address.family == IpAddress::Family::V4 && m_ipv4) {
        const std::uint32_t record = m_ipv4->Find(address.Ipv4());
        if (record == NoRecord)
            return std::nullopt;
        return m_records[record];
    }
    const std::optional<std::size_t> offset = WalkTree(address);
    if (!offset)
        return std::nullopt;
    return ReadMmdbRecord(m_data, *offset);
}

std::optional<std::size_t> MaxMindSource::WalkTree(const IpAddress &address) const
{
    int error = MMDB_SUCCESS;
    MMDB_lookup_result_s result;
    if (address.family == IpAddress::Family::V4) {
        // In an IPv6 tree, libmaxminddb looks the address up where the tree keeps IPv4.
        sockaddr_in ipv4{};
        ipv4.sin_family = AF_INET;
        std::memcpy(&ipv4.sin_addr, address.bytes.data(), 4);
        result = MMDB_lookup_sockaddr(&m_mmdb, reinterpret_cast<const sockaddr *>(&ipv4), &error);
    } else {
        if (!HoldsIpv6())
            return std::nullopt;
        sockaddr_in6 ipv6{};
        ipv6.sin6_family = AF_INET6;
        std::memcpy(&ipv6.sin6_addr, address.bytes.data(), 16);
        result = MMDB_lookup_sockaddr(&m_mmdb, reinterpret_cast<const sockaddr *>(&ipv6), &error);
    }
    // A tree that was not walked whole at the load may end a lookup on a node, or point into the
    // separator or the metadata: libmaxminddb then gives an offset past the data, which holds no record.
    if (error != MMDB_SUCCESS || !result.found_entry || result.entry.offset >= m_dataSize)
        return std::nullopt;
    return result.entry.offset;
}

// Whether the marker lies in the file's last 128 KiB, as libmaxminddb looks for it.
bool HasMetadataMarker(const OpenedDataFile &file)
{
    const auto tailSize = std::size_t(std::min<std::uintmax_t>(file.Size(), MetadataReach));
    std::string tail(tailSize, '\0');
    return file.ReadAt(file.Size() - tailSize, tail.data(), tailSize) && tail.find(MetadataMarker) != std::string::npos;
}

// A copy of the file's first size bytes in memory of this process's own, sealed against any change:
// libmaxminddb maps what it reads, and a file overwritten or cut short in place (as "cp new old"
// does) would take the pages from under a lookup, which then dies of SIGBUS. The copy costs the
// file's size in memory, where the map of the file took page cache. -1, with errno set, when it
// cannot be made, or when the file ends before size.
int SealedCopy(int source, std::uintmax_t size)
{
    const int copy = memfd_create("quellory-data", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (copy < 0)
        return -1;
    off_t offset = 0;
    while (std::uintmax_t(offset) < size) {
        const ssize_t sent = sendfile(copy, source, &offset, std::size_t(size - std::uintmax_t(offset)));
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0) {
            const int why = sent == 0 ? ENODATA : errno;
            close(copy);
            errno = why;
            return -1;
        }
    }
    if (fcntl(copy, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0) {
        const int why = errno;
        close(copy);
        errno = why;
        return -1;
    }
    return copy;
}

LoadedSource LoadMaxMindSource(const OpenedDataFile &file, LoadFor purpose)
{
    const std::uintmax_t size = file.Size();
    if (size == 0)
        return Failure{"is empty"};
    // libmaxminddb opens by name: the copy's name in /proc. It maps the very file that was opened,
    // whatever takes its name meanwhile.
    std::error_code noProc;
    if (!std::filesystem::is_directory("/proc/self/fd", noProc))
        return Failure{"cannot be read into memory: /proc/self/fd is missing"};
    // A run that ends long before the next update maps the file as it lies, as the other formats do.
    const bool sealed = KeptFor(purpose) == FileBytes::Kept::Read;
    const FileDescriptor copy(sealed ? SealedCopy(file.Descriptor(), size) : -1);
    if (sealed && copy.Get() < 0)
        return Failure{SystemFailure("cannot be read into memory")};
    const int mapped = sealed ? copy.Get() : file.Descriptor();
    auto source = std::make_unique<MaxMindSource>();
    if (Result<void> opened = source->Open("/proc/self/fd/" + std::to_string(mapped), size, file.MaxBytes(), purpose);
        !opened) {
        // Without the marker libmaxminddb finds no metadata: said plainly. Looked for only now, as a
        // file loaded among the others was recognised by it already.
        if (!HasMetadataMarker(file))
            return Failure{"holds no MaxMind DB metadata: its marker is not in the last 128 KiB (cut short, or not a "
                           "MaxMind DB file)"};
        return std::move(opened).TakeFailure();
    }
    return std::unique_ptr<const LocationSource>(std::move(source));
}

} // namespace

const DataFormat MaxMindDbFormat{"MaxMind DB", HasMetadataMarker, LoadMaxMindSource};

} // namespace service
