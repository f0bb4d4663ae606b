#include "xdbsource.h"

#include "littleendian.h"
#include "xdbregion.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

namespace service {

using quellory::Failure;
using quellory::Result;

namespace {

constexpr std::size_t HeaderSize = 256;
constexpr std::size_t PrefixCount = 256 * 256;
constexpr std::size_t VectorEntrySize = 8;
// The region texts begin right after the vector index.
constexpr std::size_t RegionsStart = HeaderSize + PrefixCount * VectorEntrySize;
// The header fields that structure 2 already has; structure 3 adds the IP version and the pointer size.
constexpr std::size_t CreatedField = 4;
constexpr std::size_t FirstEntryField = 8;
constexpr std::size_t LastEntryField = 12;
constexpr std::size_t IpVersionField = 16;
constexpr std::size_t PointerSizeField = 18;
constexpr std::size_t KnownHeaderBytes = 20;
constexpr std::uint16_t PointerSize = 4;
// The cache lines of a prefix's entries that a lookup asks for before its search: current files have a
// dozen entries or so to a prefix, and a prefix of many more is searched as it is.
constexpr std::size_t PrefetchedLines = 8;

std::uint16_t ReadUint16Le(const char *bytes)
{
    const auto *b = reinterpret_cast<const unsigned char *>(bytes);
    return std::uint16_t(b[0] | b[1] << 8);
}

// The header as it stands, before any of it is checked.
struct RawHeader
{
    std::uint16_t structure;
    std::uint32_t createdAt;
    std::uint32_t firstEntry;
    std::uint32_t lastEntry;
    std::uint16_t ipVersion;
    std::uint16_t pointerSize;
};

RawHeader ReadRawHeader(const char *bytes)
{
    return {ReadUint16Le(bytes),
            ReadUint32Le(bytes + CreatedField),
            ReadUint32Le(bytes + FirstEntryField),
            ReadUint32Le(bytes + LastEntryField),
            ReadUint16Le(bytes + IpVersionField),
            ReadUint16Le(bytes + PointerSizeField)};
}

bool KnownStructure(const RawHeader &header)
{
    return header.structure == 2 || (header.structure == 3 && (header.ipVersion == 4 || header.ipVersion == 6));
}

// What the checked header says.
struct Header
{
    bool ipv6 = false;
    std::uint32_t createdAt = 0;
    std::size_t firstEntry = 0;
    std::size_t entryCount = 0;
    std::size_t addressBytes = 4;
    std::size_t EntrySize() const { return 2 * addressBytes + 2 + PointerSize; }
};

Result<Header> CheckHeader(std::string_view bytes)
{
    if (bytes.size() < RegionsStart)
        return Failure{"cut short, " + std::to_string(bytes.size()) + " bytes hold no header and vector index (" +
                       std::to_string(RegionsStart) + " bytes)"};
    const RawHeader raw = ReadRawHeader(bytes.data());
    if (raw.structure != 2 && raw.structure != 3)
        return Failure{"its header's structure is " + std::to_string(raw.structure) + ", where xdb has 2 or 3"};
    if (raw.structure == 3 && raw.ipVersion != 4 && raw.ipVersion != 6)
        return Failure{"its header's IP version is " + std::to_string(raw.ipVersion) + ", neither 4 nor 6"};
    if (raw.structure == 3 && raw.pointerSize != PointerSize)
        return Failure{"its header's pointers are " + std::to_string(raw.pointerSize) +
                       " bytes, where this reader knows 4"};
    Header header;
    header.ipv6 = raw.structure == 3 && raw.ipVersion == 6;
    header.addressBytes = header.ipv6 ? 16 : 4;
    header.createdAt = raw.createdAt;
    header.firstEntry = raw.firstEntry;
    const std::size_t entrySize = header.EntrySize();
    if (raw.firstEntry < RegionsStart || raw.lastEntry < raw.firstEntry ||
        (raw.lastEntry - raw.firstEntry) % entrySize != 0)
        return Failure{"its segment index (" + std::to_string(raw.firstEntry) + " to " + std::to_string(raw.lastEntry) +
                       ") is not whole " + std::to_string(entrySize) + "-byte entries after the vector index"};
    const std::size_t indexEnd = std::size_t{raw.lastEntry} + entrySize;
    if (indexEnd > bytes.size())
        return Failure{"cut short, its segment index runs to byte " + std::to_string(indexEnd) + " of its " +
                       std::to_string(bytes.size())};
    if (indexEnd < bytes.size())
        return Failure{std::to_string(bytes.size() - indexEnd) + " bytes follow its segment index"};
    header.entryCount = (raw.lastEntry - raw.firstEntry) / entrySize + 1;
    return header;
}

// An address of an entry, in network order; IPv4 uses the first 4 bytes.
using Address = std::array<unsigned char, 16>;

Address EntryAddress(const char *at, std::size_t addressBytes)
{
    Address address{};
    // IPv4 addresses are written little-endian, IPv6 ones in network order.
    for (std::size_t index = 0; index < addressBytes; ++index)
        address[index] = static_cast<unsigned char>(at[addressBytes == 4 ? 3 - index : index]);
    return address;
}

int Compare(const Address &left, const Address &right, std::size_t addressBytes)
{
    return std::memcmp(left.data(), right.data(), addressBytes);
}

// Whether next is the address right after address.
bool Follows(Address address, const Address &next, std::size_t addressBytes)
{
    for (std::size_t index = addressBytes; index-- > 0;) {
        if (++address[index] != 0)
            return Compare(address, next, addressBytes) == 0;
    }
    return false;
}

std::size_t PrefixOf(const Address &address) { return std::size_t{address[0]} << 8 | address[1]; }

// "1.2.0.0/16", "2001::/16".
std::string PrefixText(std::size_t prefix, bool ipv6)
{
    char text[16];
    if (ipv6)
        std::snprintf(text, sizeof text, "%zx::/16", prefix);
    else
        std::snprintf(text, sizeof text, "%zu.%zu.0.0/16", prefix >> 8, prefix & 0xff);
    return text;
}

// What the walk of the segment index learns.
struct IndexFacts
{
    XdbRegionLayout layout = XdbRegionLayout::FourFields;
    std::size_t ranges = 0;
};

// Each region is read once, however many entries lead to it, and all of them no more than the region
// texts hold: regions that overlap to make a file's load cost more are refused.
class RegionCheck
{
public:
    RegionCheck(std::string_view bytes, std::size_t regionsEnd)
        : m_bytes(bytes), m_seen(regionsEnd - RegionsStart), m_budget(regionsEnd - RegionsStart)
    {
    }

    Result<void> Check(std::size_t offset, std::size_t length)
    {
        if (m_seen[offset - RegionsStart])
            return {};
        m_seen[offset - RegionsStart] = true;
        if (length > m_budget)
            return Failure{"its regions overlap one another"};
        m_budget -= length;
        const XdbRegionShape shape = ShapeOfXdbRegion(m_bytes.substr(offset, length));
        const std::string at = "the region at byte " + std::to_string(offset);
        if (shape.fields != 4 && shape.fields != 5)
            return Failure{at + " holds " + std::to_string(shape.fields) + " fields, where xdb regions hold 4 or 5"};
        if (!m_first) {
            m_first = shape;
            m_firstAt = offset;
        } else if (shape.fields != m_first->fields) {
            return Failure{at + " holds " + std::to_string(shape.fields) + " fields where the one at byte " +
                           std::to_string(m_firstAt) + " holds " + std::to_string(m_first->fields)};
        }
        m_allCodes = m_allCodes && shape.fifthIsCode;
        return {};
    }

    // Five fields are taken to end in a country code when every region's fifth is one: in the files
    // with an area the fifth names the operator.
    XdbRegionLayout Layout() const
    {
        if (!m_first || m_first->fields == 4)
            return XdbRegionLayout::FourFields;
        return m_allCodes ? XdbRegionLayout::WithCountryCode : XdbRegionLayout::WithArea;
    }

private:
    std::string_view m_bytes;
    std::vector<bool> m_seen;
    std::size_t m_budget;
    std::optional<XdbRegionShape> m_first;
    std::size_t m_firstAt = 0;
    bool m_allCodes = true;
};

Result<IndexFacts> CheckIndex(std::string_view bytes, const Header &header)
{
    const std::size_t width = header.addressBytes;
    const std::size_t entrySize = header.EntrySize();
    RegionCheck regions(bytes, header.firstEntry);
    // The vector index entry that the entries make for each prefix: the first and one past the last.
    std::vector<std::array<std::uint32_t, 2>> vector(PrefixCount, {0, 0});
    IndexFacts facts;
    Address previousEnd{};
    std::uint32_t previousRegion = 0;
    for (std::size_t index = 0; index < header.entryCount; ++index) {
        const std::size_t at = header.firstEntry + index * entrySize;
        const char *entry = bytes.data() + at;
        const Address start = EntryAddress(entry, width);
        const Address end = EntryAddress(entry + width, width);
        const std::string which = "segment index entry " + std::to_string(index);
        if (Compare(start, end, width) > 0)
            return Failure{which + " ends before it starts"};
        if (index > 0 && Compare(start, previousEnd, width) <= 0)
            return Failure{which + " is out of address order"};
        // The vector index finds an entry by its start's prefix alone.
        if (PrefixOf(start) != PrefixOf(end))
            return Failure{which + " runs on past " + PrefixText(PrefixOf(start), header.ipv6)};
        const std::size_t length = ReadUint16Le(entry + 2 * width);
        const std::uint32_t region = ReadUint32Le(entry + 2 * width + 2);
        if (length == 0 || region < RegionsStart || region + length > header.firstEntry)
            return Failure{which + " has no region within the region texts (bytes " + std::to_string(RegionsStart) +
                           " to " + std::to_string(header.firstEntry) + ")"};
        if (Result<void> checked = regions.Check(region, length); !checked)
            return std::move(checked).TakeFailure();

        if (index == 0 || region != previousRegion || !Follows(previousEnd, start, width))
            ++facts.ranges;
        previousEnd = end;
        previousRegion = region;
        std::array<std::uint32_t, 2> &made = vector[PrefixOf(start)];
        if (made[0] == 0)
            made[0] = std::uint32_t(at);
        made[1] = std::uint32_t(at + entrySize);
    }
    for (std::size_t prefix = 0; prefix < PrefixCount; ++prefix) {
        const char *entry = bytes.data() + HeaderSize + prefix * VectorEntrySize;
        if (ReadUint32Le(entry) != vector[prefix][0] || ReadUint32Le(entry + 4) != vector[prefix][1])
            return Failure{"its vector index entry of " + PrefixText(prefix, header.ipv6) +
                           " disagrees with the segment index"};
    }
    facts.layout = regions.Layout();
    return facts;
}

// The entry of the count at entries whose range holds an address, by where compare(entry) says the
// address lies: below 0 before the entry's range, above 0 after it; nothing when none holds it.
template <typename Compare>
const char *SearchEntries(const char *entries, std::size_t count, std::size_t entrySize, Compare compare)
{
    std::size_t low = 0;
    std::size_t high = count;
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        const char *entry = entries + middle * entrySize;
        const int order = compare(entry);
        if (order < 0)
            high = middle;
        else if (order > 0)
            low = middle + 1;
        else
            return entry;
    }
    return nullptr;
}

class XdbSource final : public LocationSource
{
public:
    XdbSource(std::string bytes, const Header &header, const IndexFacts &facts)
        : m_bytes(std::move(bytes)), m_ipv6(header.ipv6), m_entrySize(header.EntrySize()), m_layout(facts.layout),
          m_ranges(facts.ranges), m_createdAt(header.createdAt)
    {
    }
    XdbSource(const XdbSource &) = delete;
    XdbSource &operator=(const XdbSource &) = delete;

    std::optional<SourceRecord> Find(const IpAddress &address) const override
    {
        const char *entry = EntryOf(address);
        if (!entry)
            return std::nullopt;
        return RecordOf(entry);
    }

    std::optional<std::uint64_t> KeyOf(const IpAddress &address) const override
    {
        const char *entry = EntryOf(address);
        if (!entry)
            return std::nullopt;
        return ReadUint32Le(entry + RegionLengthInEntry() + 2);
    }

    bool HoldsIpv4() const override { return !m_ipv6; }
    bool HoldsIpv6() const override { return m_ipv6; }
    std::string_view Format() const override { return "xdb"; }
    std::size_t Ranges() const override { return m_ranges; }
    std::optional<std::chrono::system_clock::time_point> BuiltAt() const override
    {
        if (m_createdAt == 0)
            return std::nullopt;
        return std::chrono::system_clock::time_point(std::chrono::seconds(m_createdAt));
    }

private:
    // An entry holds its first and last address, then its region's length (2 bytes) and offset (4).
    std::size_t RegionLengthInEntry() const { return m_ipv6 ? 32 : 8; }

    // The entry whose range holds address; nothing where none does.
    const char *EntryOf(const IpAddress &address) const
    {
        if ((address.family == IpAddress::Family::V6) != m_ipv6)
            return nullptr;
        const std::size_t prefix = std::size_t{address.bytes[0]} << 8 | address.bytes[1];
        const char *vector = m_bytes.data() + HeaderSize + prefix * VectorEntrySize;
        const std::size_t first = ReadUint32Le(vector);
        if (first == 0)
            return nullptr;
        const char *entries = m_bytes.data() + first;
        const std::size_t count = (ReadUint32Le(vector + 4) - first) / m_entrySize;
        // A prefix's entries lie side by side, a few cache lines of them: asked for at once, they come
        // in the time of one, where the search would wait for each line it steps to in turn.
        const std::size_t lines = std::min<std::size_t>((count * m_entrySize + 63) / 64 + 1, PrefetchedLines);
        for (std::size_t line = 0; line < lines; ++line)
            __builtin_prefetch(entries + line * 64);
        const char *entry = nullptr;
        if (m_ipv6) {
            entry = SearchEntries(entries, count, m_entrySize, [&address](const char *at) {
                return std::memcmp(address.bytes.data(), at, 16) < 0        ? -1
                       : std::memcmp(address.bytes.data(), at + 16, 16) > 0 ? 1
                                                                            : 0;
            });
        } else {
            const std::uint32_t value = address.Ipv4();
            entry = SearchEntries(entries, count, m_entrySize, [value](const char *at) {
                return value < ReadUint32Le(at) ? -1 : value > ReadUint32Le(at + 4) ? 1 : 0;
            });
        }
        return entry;
    }

    // An entry that the load checked: its region lies inside the region texts.
    SourceRecord RecordOf(const char *entry) const
    {
        const std::size_t length = ReadUint16Le(entry + RegionLengthInEntry());
        const std::uint32_t region = ReadUint32Le(entry + RegionLengthInEntry() + 2);
        SourceRecord record = ReadXdbRegion(std::string_view(m_bytes).substr(region, length), m_layout);
        record.key = region;
        return record;
    }

    const std::string m_bytes;
    const bool m_ipv6;
    const std::size_t m_entrySize;
    const XdbRegionLayout m_layout;
    const std::size_t m_ranges;
    const std::uint32_t m_createdAt;
};

bool BeginsWithXdbHeader(const OpenedDataFile &file)
{
    std::array<char, KnownHeaderBytes> bytes{};
    if (!file.ReadAt(0, bytes.data(), bytes.size()))
        return false;
    const RawHeader header = ReadRawHeader(bytes.data());
    return KnownStructure(header) && header.firstEntry >= RegionsStart && header.lastEntry >= header.firstEntry;
}

// Loaded whole for one lookup too: its index is checked whole, which one lookup could skip.
LoadedSource LoadXdbSource(const OpenedDataFile &file, LoadFor)
{
    Result<std::string> read = file.ReadAll();
    if (!read)
        return std::move(read).TakeFailure();
    std::string &bytes = read.Value();
    Result<Header> header = CheckHeader(bytes);
    if (!header)
        return std::move(header).TakeFailure();
    Result<IndexFacts> facts = CheckIndex(bytes, *header);
    if (!facts)
        return std::move(facts).TakeFailure();
    return std::unique_ptr<const LocationSource>(std::make_unique<const XdbSource>(std::move(bytes), *header, *facts));
}

} // namespace

const DataFormat XdbFormat{"xdb", BeginsWithXdbHeader, LoadXdbSource};

} // namespace service
