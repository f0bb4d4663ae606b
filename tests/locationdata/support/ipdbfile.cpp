/*
 * Turns a list of address ranges into the bytes of an ipdb file, and finds or replaces parts of
 * such bytes. IpdbBytes grows a binary trie in memory, one path from PathOf per range, then
 * flattens it into 8-byte nodes followed by the records, and puts the metadata in front last
 * because it states the node count and data size. The reading helpers start from the 4-byte length
 * at the front, so they need bytes whose length field is still right.
 */
#include "ipdbfile.h"

#include "ipaddress.h"

#include <map>
#include <stdexcept>

namespace {

struct Child
{
    enum class Kind { Empty, Node, Record };
    Kind kind = Kind::Empty;
    std::uint32_t index = 0; // of the node, or of the record
};

struct Node
{
    Child children[2];
};

// The bits from the root to the range's record: an IPv4 prefix lies under ::ffff:0:0/96 unless the
// tree is an IPv4 tree of its own.
std::vector<bool> PathOf(const IpdbRange &range, const IpdbFile &file)
{
    const std::size_t slash = range.prefix.find('/');
    if (slash == std::string::npos)
        throw std::invalid_argument("not a prefix: " + range.prefix);
    const std::optional<service::IpAddress> address = service::ParseIpAddress(range.prefix.substr(0, slash));
    const unsigned length = unsigned(std::stoul(range.prefix.substr(slash + 1)));
    // A length of 0 is refused: in a tree that starts at the address's own first bit, the path
    // would be empty and no child could hold the record.
    if (!address || length == 0 || length > address->BitCount())
        throw std::invalid_argument("not a prefix: " + range.prefix);

    std::vector<bool> path;
    if (address->family == service::IpAddress::Family::V4) {
        if (!file.ipv4AtRoot || file.ipVersion & 2) {
            path.assign(80, false);
            path.insert(path.end(), 16, true);
        }
    } else if (file.ipv4AtRoot) {
        throw std::invalid_argument("an IPv4 tree holds no IPv6 prefix: " + range.prefix);
    }
    for (unsigned bit = 0; bit < length; ++bit)
        path.push_back(address->Bit(bit));
    return path;
}

std::string Quoted(std::string_view text)
{
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    return quoted + '"';
}

std::uint32_t ReadUint32Be(std::string_view bytes, std::size_t offset)
{
    // Read as unsigned char, since a plain char of 0x80 or more may be negative and would spread
    // its sign over the higher bytes.
    const auto *b = reinterpret_cast<const unsigned char *>(bytes.data() + offset);
    return std::uint32_t{b[0]} << 24 | std::uint32_t{b[1]} << 16 | std::uint32_t{b[2]} << 8 | std::uint32_t{b[3]};
}

void PutUint16Be(std::string &bytes, std::size_t offset, std::uint16_t value)
{
    bytes[offset] = char(value >> 8);
    bytes[offset + 1] = char(value & 0xff);
}

} // namespace

void PutUint32Be(std::string &bytes, std::size_t offset, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[offset + i] = char(value >> (24 - 8 * i) & 0xff);
}

std::string IpdbMetadata(const IpdbFile &file, std::uint32_t nodeCount, std::uint64_t totalSize)
{
    std::string json = "{\"build\":" + std::to_string(file.build) +
                       ",\"ip_version\":" + std::to_string(file.ipVersion) + ",\"languages\":{";
    // A separator on its own: joined to the next item in one expression, it makes GCC 12 at -O3 warn
    // of an overlap that cannot happen.
    for (std::size_t i = 0; i < file.languages.size(); ++i) {
        if (i > 0)
            json += ',';
        json += Quoted(file.languages[i].first) + ":" + std::to_string(file.languages[i].second);
    }
    json += "},\"node_count\":" + std::to_string(nodeCount) + ",\"total_size\":" + std::to_string(totalSize) +
            ",\"fields\":[";
    for (std::size_t i = 0; i < file.fields.size(); ++i) {
        if (i > 0)
            json += ',';
        json += Quoted(file.fields[i]);
    }
    return json + "]}";
}

std::string IpdbBytes(const IpdbFile &file)
{
    std::vector<Node> nodes(1);
    std::vector<std::string> records;
    std::map<std::string, std::uint32_t> recordIndex;
    for (const IpdbRange &range : file.ranges) {
        std::string text;
        for (std::size_t i = 0; i < range.values.size(); ++i)
            text += (i ? "\t" : "") + range.values[i];
        // The index offered is the place the record takes if it is new; a text seen before keeps
        // its first index, so ranges with equal values share one record.
        const auto [known, added] = recordIndex.try_emplace(text, std::uint32_t(records.size()));
        if (added)
            records.push_back(text);

        const std::vector<bool> path = PathOf(range, file);
        std::uint32_t node = 0;
        for (std::size_t step = 0; step < path.size(); ++step) {
            // A copy, not a reference: emplace_back below may move the nodes and leave a reference
            // dangling.
            const Child child = nodes[node].children[path[step]];
            if (step + 1 == path.size()) {
                // Any occupant here is an overlap: a record means the same prefix came before, a
                // node means a narrower one did. The branch below catches a broader prefix that
                // came before, so overlaps are found in either order.
                if (child.kind != Child::Kind::Empty)
                    throw std::invalid_argument("overlapping prefix: " + range.prefix);
                nodes[node].children[path[step]] = {Child::Kind::Record, known->second};
            } else if (child.kind == Child::Kind::Record) {
                throw std::invalid_argument("overlapping prefix: " + range.prefix);
            } else if (child.kind == Child::Kind::Node) {
                node = child.index;
            } else {
                nodes.emplace_back();
                // The new node is already in the vector, so its index is the size less one;
                // nodes[node] is looked up again after the growth.
                nodes[node].children[path[step]] = {Child::Kind::Node, std::uint32_t(nodes.size() - 1)};
                node = std::uint32_t(nodes.size() - 1);
            }
        }
    }

    // From here the trie is final. Record pointers are offset by this count, so it must not change
    // while nodes are written.
    const auto nodeCount = std::uint32_t(nodes.size());
    // The records follow the nodes, after 8 bytes, as in IPIP.net's files: a record pointer equal to
    // the node count would mean "no data".
    std::string recordArea(8, '\0');
    PutUint32Be(recordArea, 0, nodeCount);
    PutUint32Be(recordArea, 4, nodeCount);
    std::vector<std::uint32_t> recordOffsets;
    for (const std::string &record : records) {
        if (record.size() > 0xffff)
            throw std::invalid_argument("a record longer than 65535 bytes");
        recordOffsets.push_back(std::uint32_t(recordArea.size()));
        recordArea.append(2, '\0');
        PutUint16Be(recordArea, recordArea.size() - 2, std::uint16_t(record.size()));
        recordArea += record;
    }

    std::string data(std::size_t{nodeCount} * 8, '\0');
    for (std::uint32_t node = 0; node < nodeCount; ++node) {
        for (int side = 0; side < 2; ++side) {
            const Child &child = nodes[node].children[side];
            // A value below the node count is a node, one equal to it is no data, and one above it
            // is a record. With a single node, the first record sits 8 bytes into the record area
            // and gets 1 + 8 = 9; taking off the count and adding the 8 bytes of nodes gives
            // offset 16 in the data.
            const std::uint32_t value = child.kind == Child::Kind::Node     ? child.index
                                        : child.kind == Child::Kind::Record ? nodeCount + recordOffsets[child.index]
                                                                            : nodeCount;
            PutUint32Be(data, std::size_t{node} * 8 + std::size_t(side) * 4, value);
        }
    }
    data += recordArea;

    // The total size covers nodes and records, without the length field and the metadata itself.
    const std::string metadata = IpdbMetadata(file, nodeCount, data.size());
    std::string bytes(4, '\0');
    PutUint32Be(bytes, 0, std::uint32_t(metadata.size()));
    return bytes + metadata + data;
}

std::uint32_t IpdbMetadataLength(std::string_view bytes) { return ReadUint32Be(bytes, 0); }

std::size_t IpdbDataOffset(std::string_view bytes) { return 4 + std::size_t{IpdbMetadataLength(bytes)}; }

std::uint32_t IpdbNodeCount(std::string_view bytes)
{
    const std::string_view metadata = bytes.substr(4, IpdbMetadataLength(bytes));
    // 13 is the length of the quoted key with its colon, and stoul stops at the comma after the
    // digits. The metadata must therefore spell the key without a space, as IpdbMetadata does.
    const std::size_t at = metadata.find("\"node_count\":") + 13;
    return std::uint32_t(std::stoul(std::string(metadata.substr(at))));
}

std::size_t IpdbChildOffset(std::string_view bytes, std::uint32_t node, int side)
{
    return IpdbDataOffset(bytes) + std::size_t{node} * 8 + std::size_t(side) * 4;
}

std::uint32_t IpdbChild(std::string_view bytes, std::uint32_t node, int side)
{
    return ReadUint32Be(bytes, IpdbChildOffset(bytes, node, side));
}

std::string WithIpdbMetadata(std::string_view bytes, std::string_view metadata)
{
    // Child values count from the start of the data, so they survive a metadata of another length;
    // offsets into the whole file do not, and must be computed again from the result.
    std::string changed(4, '\0');
    PutUint32Be(changed, 0, std::uint32_t(metadata.size()));
    changed += metadata;
    changed += bytes.substr(IpdbDataOffset(bytes));
    return changed;
}
