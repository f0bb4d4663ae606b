#include "ipdbsource.h"

#include "triecheck.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

namespace service {

using quellory::Failure;
using quellory::Result;

namespace {

constexpr std::size_t LengthSize = 4;
constexpr std::size_t NodeSize = 8;
constexpr std::size_t RecordLengthSize = 2;
constexpr unsigned Ipv4Flag = 1;
constexpr unsigned Ipv6Flag = 2;
// IPv4 addresses of an IPv6 tree lie under ::ffff:0:0/96: 80 zero bits, then 16 one bits.
constexpr unsigned MappedPrefixBits = 96;
constexpr unsigned MappedZeroBits = 80;

std::uint32_t ReadUint32Be(const char *bytes)
{
    const auto *b = reinterpret_cast<const unsigned char *>(bytes);
    return std::uint32_t{b[0]} << 24 | std::uint32_t{b[1]} << 16 | std::uint32_t{b[2]} << 8 | std::uint32_t{b[3]};
}

std::uint16_t ReadUint16Be(const char *bytes)
{
    const auto *b = reinterpret_cast<const unsigned char *>(bytes);
    return std::uint16_t(b[0] << 8 | b[1]);
}

// The fields that a record gives the neutral record, by their names in the metadata.
enum Field : std::size_t { CountryName, RegionName, CityName, IspDomain, OwnerDomain, CountryCode, FieldCount };
constexpr std::array<std::string_view, FieldCount> FieldNames = {"country_name", "region_name",  "city_name",
                                                                 "isp_domain",   "owner_domain", "country_code"};
constexpr std::size_t NoValue = std::numeric_limits<std::size_t>::max();

struct Metadata
{
    std::optional<std::chrono::system_clock::time_point> builtAt;
    unsigned ipVersion = 0;
    std::uint32_t nodeCount = 0;
    std::optional<std::uint64_t> totalSize;
    bool chinese = false;
    // For each Field, the index of its value among a record's tab-separated values, or NoValue.
    std::array<std::size_t, FieldCount> valueIndex{};
};

// Reads the metadata strictly: every member the reader needs, of its type, or what is wrong.
Result<Metadata> ReadMetadata(std::string_view json)
{
    rapidjson::Document document;
    document.Parse<rapidjson::kParseValidateEncodingFlag | rapidjson::kParseIterativeFlag>(json.data(), json.size());
    if (document.HasParseError())
        return Failure{
            "the metadata is not JSON: " + std::string(rapidjson::GetParseError_En(document.GetParseError())) +
            " (at byte " + std::to_string(document.GetErrorOffset()) + " of " + std::to_string(json.size()) + ")"};
    if (!document.IsObject())
        return Failure{"the metadata is not a JSON object"};
    Metadata metadata;

    const auto nodeCount = document.FindMember("node_count");
    if (nodeCount == document.MemberEnd() || !nodeCount->value.IsUint())
        return Failure{"the metadata's node_count is missing or not a count below 2^32"};
    metadata.nodeCount = nodeCount->value.GetUint();

    const auto ipVersion = document.FindMember("ip_version");
    if (ipVersion == document.MemberEnd() || !ipVersion->value.IsUint())
        return Failure{"the metadata's ip_version is missing or not a number"};
    metadata.ipVersion = ipVersion->value.GetUint();
    if ((metadata.ipVersion & (Ipv4Flag | Ipv6Flag)) == 0)
        return Failure{"the metadata's ip_version (" + std::to_string(metadata.ipVersion) +
                       ") holds neither IPv4 (1) nor IPv6 (2)"};

    const auto build = document.FindMember("build");
    if (build != document.MemberEnd()) {
        using namespace std::chrono;
        constexpr auto latest = duration_cast<seconds>(system_clock::duration::max()).count();
        if (!build->value.IsUint64() || build->value.GetUint64() > std::uint64_t(latest))
            return Failure{"the metadata's build is not a Unix time"};
        metadata.builtAt = system_clock::time_point(seconds(build->value.GetUint64()));
    }

    const auto totalSize = document.FindMember("total_size");
    if (totalSize != document.MemberEnd()) {
        if (!totalSize->value.IsUint64())
            return Failure{"the metadata's total_size is not a size"};
        metadata.totalSize = totalSize->value.GetUint64();
    }

    const auto fields = document.FindMember("fields");
    if (fields == document.MemberEnd() || !fields->value.IsArray() || fields->value.Empty())
        return Failure{"the metadata's fields are missing or not a list of names"};
    const auto languages = document.FindMember("languages");
    if (languages == document.MemberEnd() || !languages->value.IsObject() || languages->value.MemberCount() == 0)
        return Failure{"the metadata's languages are missing or not an object of offsets"};
    for (const auto &language : languages->value.GetObject())
        if (!language.value.IsUint())
            return Failure{"a language of the metadata's languages has no offset"};
    // CN when the file has it, else the first that the metadata names.
    const auto chinese = languages->value.FindMember("CN");
    metadata.chinese = chinese != languages->value.MemberEnd();
    const std::size_t offset =
        metadata.chinese ? chinese->value.GetUint() : languages->value.MemberBegin()->value.GetUint();

    metadata.valueIndex.fill(NoValue);
    const auto &names = fields->value.GetArray();
    for (rapidjson::SizeType index = 0; index < names.Size(); ++index) {
        if (!names[index].IsString())
            return Failure{"the metadata's field " + std::to_string(index) + " is not a name"};
        const std::string_view name(names[index].GetString(), names[index].GetStringLength());
        const auto known = std::find(FieldNames.begin(), FieldNames.end(), name);
        // The first of two fields of one name counts; unknown fields are left alone.
        if (known != FieldNames.end() && metadata.valueIndex[std::size_t(known - FieldNames.begin())] == NoValue)
            metadata.valueIndex[std::size_t(known - FieldNames.begin())] = offset + index;
    }
    return metadata;
}

std::uint32_t ChildAt(const char *data, std::uint32_t node, bool right)
{
    return ReadUint32Be(data + std::size_t{node} * NodeSize + (right ? 4 : 0));
}

// Where the walk of ::ffff:0:0/96 from the root leads, and how many of its steps it took: it stops
// early at a record or at "no data".
struct MappedWalk
{
    std::uint32_t end = 0;
    unsigned steps = 0;
};

MappedWalk WalkMappedPrefix(const char *data, std::uint32_t nodeCount)
{
    MappedWalk walk;
    while (walk.steps < MappedPrefixBits && walk.end < nodeCount) {
        walk.end = ChildAt(data, walk.end, walk.steps >= MappedZeroBits);
        ++walk.steps;
    }
    return walk;
}

class IpdbSource final : public LocationSource
{
public:
    struct Tree
    {
        std::size_t dataOffset;
        std::uint32_t ipv4Start; // a node, a record, or nodeCount when the tree holds no IPv4 address
        std::size_t ranges;
    };

    IpdbSource(FileBytes bytes, const Metadata &metadata, const Tree &tree)
        : m_bytes(std::move(bytes)), m_data(m_bytes.View().data() + tree.dataOffset),
          m_dataSize(m_bytes.View().size() - tree.dataOffset), m_nodeCount(metadata.nodeCount),
          m_ipv4Start(tree.ipv4Start), m_holdsIpv4(metadata.ipVersion & Ipv4Flag),
          m_holdsIpv6(metadata.ipVersion & Ipv6Flag), m_chinese(metadata.chinese), m_ranges(tree.ranges),
          m_builtAt(metadata.builtAt)
    {
        for (std::size_t field = 0; field < FieldCount; ++field) {
            // A value past those that a record's 65,535 bytes can hold stays empty.
            const std::size_t index = metadata.valueIndex[field];
            if (index == NoValue || index > std::numeric_limits<std::uint16_t>::max())
                continue;
            if (index >= m_fieldOfValue.size())
                m_fieldOfValue.resize(index + 1, FieldCount);
            m_fieldOfValue[index] = Field(field);
        }
    }
    IpdbSource(const IpdbSource &) = delete;
    IpdbSource &operator=(const IpdbSource &) = delete;

    std::optional<SourceRecord> Find(const IpAddress &address) const override
    {
        const std::optional<std::uint32_t> pointer = RecordPointerOf(address);
        if (!pointer)
            return std::nullopt;
        return RecordAt(*pointer);
    }

    std::optional<std::uint64_t> KeyOf(const IpAddress &address) const override { return RecordPointerOf(address); }

    bool HoldsIpv4() const override { return m_holdsIpv4; }
    bool HoldsIpv6() const override { return m_holdsIpv6; }
    std::string_view Format() const override { return "ipdb"; }
    std::size_t Ranges() const override { return m_ranges; }
    std::optional<std::chrono::system_clock::time_point> BuiltAt() const override { return m_builtAt; }

private:
    // The pointer past the nodes where the walk for address ends, to a record inside the data.
    std::optional<std::uint32_t> RecordPointerOf(const IpAddress &address) const
    {
        std::uint32_t node = 0;
        if (address.family == IpAddress::Family::V4) {
            if (!m_holdsIpv4)
                return std::nullopt;
            node = m_ipv4Start;
        } else if (!m_holdsIpv6) {
            return std::nullopt;
        }
        const unsigned bits = address.BitCount();
        for (unsigned bit = 0; bit < bits && node < m_nodeCount; ++bit)
            node = ChildAt(m_data, node, address.Bit(bit));
        // Every record of a file read whole was checked as it was loaded; one mapped for a single
        // lookup is checked here, at the one record it finds.
        if (node <= m_nodeCount || !RecordFits(node))
            return std::nullopt;
        return node;
    }

    // Where the record of a pointer past the nodes lies in the data.
    std::uint64_t RecordOffset(std::uint32_t pointer) const
    {
        return std::uint64_t{pointer} - m_nodeCount + std::uint64_t{m_nodeCount} * NodeSize;
    }

    bool RecordFits(std::uint32_t pointer) const
    {
        const std::uint64_t offset = RecordOffset(pointer);
        return offset + RecordLengthSize <= m_dataSize &&
               offset + RecordLengthSize + ReadUint16Be(m_data + offset) <= m_dataSize;
    }

    // A record pointer whose text lies inside the data.
    SourceRecord RecordAt(std::uint32_t pointer) const
    {
        const char *record = m_data + RecordOffset(pointer);
        const std::string_view text(record + RecordLengthSize, ReadUint16Be(record));

        // One pass over the values up to the last one read, each put in its field's place; a record of
        // fewer values leaves the rest empty.
        std::array<std::string_view, FieldCount + 1> values{}; // the last for values that no field reads
        const char *at = text.data();
        const char *const end = text.data() + text.size();
        for (const Field field : m_fieldOfValue) {
            const auto *tab = static_cast<const char *>(std::memchr(at, '\t', std::size_t(end - at)));
            values[field] = std::string_view(at, std::size_t((tab ? tab : end) - at));
            if (!tab)
                break;
            at = tab + 1;
        }

        SourceRecord result;
        result.countryCode = values[CountryCode];
        result.country = values[CountryName];
        result.countryInChinese = m_chinese;
        result.subdivision = values[RegionName];
        result.subdivisionInChinese = m_chinese;
        result.city = values[CityName];
        result.isp = values[IspDomain].empty() ? values[OwnerDomain] : values[IspDomain];
        result.key = pointer;
        return result;
    }

    const FileBytes m_bytes;
    const char *const m_data;
    const std::size_t m_dataSize;
    const std::uint32_t m_nodeCount;
    const std::uint32_t m_ipv4Start;
    const bool m_holdsIpv4;
    const bool m_holdsIpv6;
    const bool m_chinese;
    const std::size_t m_ranges;
    const std::optional<std::chrono::system_clock::time_point> m_builtAt;
    // For each of a record's values up to the last that a field reads, that field, or FieldCount.
    std::vector<Field> m_fieldOfValue;
};

// Checks the tree and the records it leads to; gives the tree's facts, or what is wrong. For one
// lookup, only that the nodes lie inside the data: the lookup checks the record it finds, and the
// ranges go uncounted.
Result<IpdbSource::Tree> CheckTree(std::string_view data, std::size_t dataOffset, const Metadata &metadata,
                                   LoadFor purpose)
{
    const std::uint32_t nodeCount = metadata.nodeCount;
    if (std::uint64_t{nodeCount} * NodeSize > data.size())
        return Failure{"the search tree's " + std::to_string(nodeCount) + " nodes run past the data's " +
                       std::to_string(data.size()) + " bytes"};

    // IPv4 addresses of a tree that holds IPv6 lie under ::ffff:0:0/96; so do those of an IPv4 file
    // as IPIP.net writes it. An IPv4 file whose tree is no deeper than 32 bits keeps them at the root.
    const MappedWalk mapped = WalkMappedPrefix(data.data(), nodeCount);
    const bool holdsIpv6 = metadata.ipVersion & Ipv6Flag;
    const bool underMappedPrefix = holdsIpv6 || mapped.steps == MappedPrefixBits;
    if (purpose == LoadFor::OneLookup)
        return IpdbSource::Tree{dataOffset, underMappedPrefix ? mapped.end : 0, 0};

    TrieShape shape;
    shape.nodeCount = nodeCount;
    shape.depth = underMappedPrefix ? 128 : 32;
    shape.firstRecord = std::uint64_t{nodeCount} + 1;
    // A record's 2-byte length lies inside the data: pointer - nodeCount + nodeCount * 8 + 2 <= size.
    const std::uint64_t recordArea = std::uint64_t{nodeCount} * NodeSize;
    const std::uint64_t pointerLimit =
        data.size() >= recordArea + RecordLengthSize ? data.size() - RecordLengthSize - recordArea + nodeCount + 1 : 0;
    shape.recordsEnd = std::max(shape.firstRecord, std::min(pointerLimit, std::uint64_t{1} << 32));

    // The first node whose record's text runs past the data.
    std::optional<std::uint32_t> recordPastTheData;
    const auto recordFits = [&](std::uint32_t pointer) {
        const std::uint64_t offset = std::uint64_t{pointer} - nodeCount + recordArea;
        return offset + RecordLengthSize + ReadUint16Be(data.data() + offset) <= data.size();
    };
    const auto children = [&](std::uint32_t node) {
        const std::uint32_t left = ChildAt(data.data(), node, false);
        const std::uint32_t right = ChildAt(data.data(), node, true);
        for (const std::uint32_t child : {left, right})
            if (!recordPastTheData && child >= shape.firstRecord && child < shape.recordsEnd && !recordFits(child))
                recordPastTheData = node;
        return std::pair{left, right};
    };
    Result<std::size_t> checked = CheckTrie(shape, children);
    if (!checked)
        return std::move(checked).TakeFailure();
    if (recordPastTheData)
        return Failure{"node " + std::to_string(*recordPastTheData) + " points at a record that runs past the data"};

    IpdbSource::Tree tree;
    tree.dataOffset = dataOffset;
    tree.ipv4Start = underMappedPrefix ? mapped.end : 0;
    tree.ranges = *checked;
    return tree;
}

// A 4-byte big-endian length, then that much JSON metadata that names the tree's nodes.
bool BeginsWithIpdbMetadata(const OpenedDataFile &file)
{
    std::array<char, LengthSize> length{};
    if (file.Size() < LengthSize || !file.ReadAt(0, length.data(), length.size()))
        return false;
    const std::uint32_t metadataLength = ReadUint32Be(length.data());
    if (metadataLength < 2 || metadataLength > file.Size() - LengthSize)
        return false;
    // The metadata names the tree's nodes near its start; its head tells an ipdb file.
    std::string head(std::min<std::size_t>(metadataLength, 64 * 1024), '\0');
    if (!file.ReadAt(LengthSize, head.data(), head.size()))
        return false;
    return head.front() == '{' && head.find("\"node_count\"") != std::string::npos;
}

LoadedSource LoadIpdbSource(const OpenedDataFile &file, LoadFor purpose)
{
    Result<FileBytes> read = FileBytes::Of(file, KeptFor(purpose));
    if (!read)
        return std::move(read).TakeFailure();
    const std::string_view bytes = read->View();
    if (bytes.size() < LengthSize)
        return Failure{"cut short, " + std::to_string(bytes.size()) + " bytes hold no metadata length"};

    const std::uint32_t metadataLength = ReadUint32Be(bytes.data());
    if (metadataLength > bytes.size() - LengthSize)
        return Failure{"the metadata length (" + std::to_string(metadataLength) + " bytes) runs past the file's " +
                       std::to_string(bytes.size()) + " bytes"};
    Result<Metadata> metadata = ReadMetadata(bytes.substr(LengthSize, metadataLength));
    if (!metadata)
        return std::move(metadata).TakeFailure();
    const Metadata &facts = *metadata;

    const std::size_t dataOffset = LengthSize + metadataLength;
    const std::string_view data = bytes.substr(dataOffset);
    if (facts.totalSize && *facts.totalSize > data.size())
        return Failure{"cut short, " + std::to_string(data.size()) + " bytes of data where the metadata says " +
                       std::to_string(*facts.totalSize)};
    if (facts.totalSize && *facts.totalSize < data.size())
        return Failure{std::to_string(data.size()) + " bytes of data where the metadata says " +
                       std::to_string(*facts.totalSize)};

    Result<IpdbSource::Tree> tree = CheckTree(data, dataOffset, facts, purpose);
    if (!tree)
        return std::move(tree).TakeFailure();
    return std::unique_ptr<const LocationSource>(
        std::make_unique<const IpdbSource>(std::move(read).Value(), facts, *tree));
}

} // namespace

const DataFormat IpdbFormat{"ipdb", BeginsWithIpdbMetadata, LoadIpdbSource};

} // namespace service
