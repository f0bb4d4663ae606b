/*
 * Encodes values and a search tree into a complete MaxMind DB file for tests. The Mmdb functions
 * each return finished bytes, so maps and arrays are built by joining the encodings of their
 * parts. MaxMindDbBytes collects the records, inserts the networks into a Tree, numbers the nodes
 * that can be reached and then writes tree, separator, data and metadata in that order. Numbering
 * has to be complete before writing, because a record in the tree holds the number of a node that
 * may come later.
 */
#include "maxminddbfile.h"

#include "ipaddress.h"

#include <algorithm>
#include <bit>
#include <map>
#include <optional>
#include <stdexcept>

namespace {

// The data types of the MaxMind DB format; those above 7 are written as extended types.
enum DataType : unsigned {
    Utf8String = 2,
    Double = 3,
    Uint16 = 5,
    Uint32 = 6,
    Map = 7,
    Uint64 = 9,
    Array = 11,
    Boolean = 14,
};

// The control byte (and extended type byte) of a value, with its size or count.
std::string Control(unsigned type, std::size_t size)
{
    std::string sizeBytes;
    unsigned sizeField = 0;
    // Sizes below 29 fit the low five bits; 29, 30 and 31 there announce one, two or three more
    // bytes holding the size less what the shorter forms cover. A string of 5 bytes gets 0x45, one
    // of 100 bytes gets 0x5D and then 71.
    if (size < 29) {
        sizeField = unsigned(size);
    } else if (size < 29 + 256) {
        sizeField = 29;
        sizeBytes += char(size - 29);
    } else if (size < 285 + 65536) {
        sizeField = 30;
        const std::size_t rest = size - 285;
        sizeBytes += {char(rest >> 8), char(rest & 0xff)};
    } else {
        sizeField = 31;
        const std::size_t rest = size - 65821;
        sizeBytes += {char(rest >> 16), char(rest >> 8 & 0xff), char(rest & 0xff)};
    }
    std::string control(1, char((type <= 7 ? type << 5 : 0) | sizeField));
    // Zero in the top three bits announces the extended type byte, which must stand between the
    // control byte and the size bytes. A uint64 of 8 bytes starts 0x08, 0x02.
    if (type > 7)
        control += char(type - 7);
    return control + sizeBytes;
}

// An unsigned integer in as few big-endian bytes as it needs.
MmdbValue Unsigned(unsigned type, std::uint64_t value)
{
    // Zero yields no digits at all, a value of size 0, and 256 yields the two bytes 1 and 0.
    std::string digits;
    for (; value != 0; value >>= 8)
        digits.insert(digits.begin(), char(value & 0xff));
    return {Control(type, digits.size()) + digits};
}

struct Prefix
{
    service::IpAddress address;
    unsigned length;
};

// "ADDRESS/LENGTH" as the bits that a tree of ipVersion walks: IPv4 at ::a.b.c.d in an IPv6 tree.
Prefix ReadPrefix(const std::string &text, unsigned ipVersion)
{
    const std::size_t slash = text.find('/');
    const auto address = service::ParseIpAddress(std::string_view(text).substr(0, slash));
    // Without a slash, the whole text was parsed as an address, so the slash is tested here,
    // before stoul reads what follows it.
    if (slash == std::string::npos || !address)
        throw std::invalid_argument("not a network: " + text);
    unsigned length = unsigned(std::stoul(text.substr(slash + 1)));
    if (length == 0 || length > address->BitCount())
        throw std::invalid_argument("not a network length the writer takes: " + text);
    if (address->family == service::IpAddress::Family::V6) {
        if (ipVersion == 4)
            throw std::invalid_argument("an IPv6 network in an IPv4 tree: " + text);
        return {*address, length};
    }
    if (ipVersion == 4)
        return {*address, length};
    service::IpAddress mapped;
    mapped.family = service::IpAddress::Family::V6;
    std::copy(address->bytes.begin(), address->bytes.begin() + 4, mapped.bytes.begin() + 12);
    return {mapped, length + 96};
}

// The search tree as it is built: a child is no data, a node, or a record.
struct Child
{
    enum Kind { Empty, Node, Record } kind = Empty;
    std::size_t index = 0;
};

struct TreeNode
{
    Child children[2];
};

// Nodes refer to each other by index, not by pointer, so the vector may grow during a walk. Node 0
// is the root and exists from the start.
class Tree
{
public:
    Tree() : m_nodes(1) {}

    void Insert(const Prefix &prefix, std::size_t record)
    {
        std::size_t node = 0;
        for (unsigned bit = 0; bit + 1 < prefix.length; ++bit)
            node = Descend(node, prefix.address.Bit(bit));
        // Replaces whatever the child held, so a broader network inserted after a narrower one
        // would cut it off. This is why the networks have to come broadest first.
        m_nodes[node].children[prefix.address.Bit(prefix.length - 1)] = {Child::Record, record};
    }

    // Makes the node at the end of the bits of address up to length lead to target as well.
    void Alias(const service::IpAddress &address, unsigned length, std::size_t target)
    {
        std::size_t node = 0;
        for (unsigned bit = 0; bit + 1 < length; ++bit)
            node = Descend(node, address.Bit(bit));
        // Two paths now share one node, and an Insert through either would show under both, so
        // aliases belong after the last Insert.
        m_nodes[node].children[address.Bit(length - 1)] = {Child::Node, target};
    }

    // The node at the end of the bits of address up to length, when there is one.
    std::optional<std::size_t> NodeAt(const service::IpAddress &address, unsigned length) const
    {
        std::size_t node = 0;
        for (unsigned bit = 0; bit < length; ++bit) {
            const Child child = m_nodes[node].children[address.Bit(bit)];
            if (child.kind != Child::Node)
                return std::nullopt;
            node = child.index;
        }
        return node;
    }

    const std::vector<TreeNode> &Nodes() const { return m_nodes; }

private:
    // The node below node on side, made where there is none; a record there goes down to both its halves.
    std::size_t Descend(std::size_t node, bool side)
    {
        const Child child = m_nodes[node].children[side];
        if (child.kind == Child::Node)
            return child.index;
        m_nodes.push_back({{child, child}});
        m_nodes[node].children[side] = {Child::Node, m_nodes.size() - 1};
        return m_nodes.size() - 1;
    }

    std::vector<TreeNode> m_nodes;
};

void PutBigEndian(std::string &bytes, std::size_t offset, std::uint64_t value, int length)
{
    for (int i = 0; i < length; ++i)
        bytes[offset + i] = char(value >> (8 * (length - 1 - i)) & 0xff);
}

} // namespace

MmdbValue MmdbString(std::string_view text) { return {Control(Utf8String, text.size()) + std::string(text)}; }
MmdbValue MmdbUint16(std::uint16_t value) { return Unsigned(Uint16, value); }
MmdbValue MmdbUint32(std::uint32_t value) { return Unsigned(Uint32, value); }
MmdbValue MmdbUint64(std::uint64_t value) { return Unsigned(Uint64, value); }

MmdbValue MmdbDouble(double value)
{
    std::string bytes = Control(Double, 8);
    const std::size_t offset = bytes.size();
    bytes.resize(offset + 8);
    PutBigEndian(bytes, offset, std::bit_cast<std::uint64_t>(value), 8);
    return {bytes};
}

// The size field itself carries the value, and no bytes follow: true is 0x01, 0x07.
MmdbValue MmdbBoolean(bool value) { return {Control(Boolean, value ? 1 : 0)}; }

MmdbValue MmdbMap(const std::vector<std::pair<std::string, MmdbValue>> &members)
{
    // The count is of pairs, not of keys and values together. Members keep the order given, and
    // repeated keys are all written.
    std::string bytes = Control(Map, members.size());
    for (const auto &[key, value] : members)
        bytes += MmdbString(key).bytes + value.bytes;
    return {bytes};
}

MmdbValue MmdbPointer(std::size_t target, unsigned bytes)
{
    // Each bias is the sum of the reaches of the shorter forms: 2048 is 2^11, and 526336 is 2^11 +
    // 2^19. The 4-byte form has none and holds the target as it is.
    constexpr std::size_t Bias[] = {0, 2048, 526336, 0};
    const std::size_t reach = bytes == 4 ? std::size_t{1} << 32 : std::size_t{1} << (8 * bytes + 3);
    if (bytes < 1 || bytes > 4 || target < Bias[bytes - 1] || target - Bias[bytes - 1] >= reach)
        throw std::invalid_argument("a pointer of " + std::to_string(bytes) + " bytes cannot reach " +
                                    std::to_string(target));
    // For target 3000 in 2 bytes this is 952, or 0x3B8, which is written as 0x28, 0x03, 0xB8.
    const std::size_t value = target - Bias[bytes - 1];
    // The control byte holds the value's bits above those of the bytes after it, but for 4 bytes.
    std::string encoded(1, char(1 << 5 | (bytes - 1) << 3 | (bytes == 4 ? 0 : value >> (8 * bytes) & 7)));
    for (unsigned index = bytes; index-- > 0;)
        encoded += char(value >> (8 * index) & 0xff);
    return {encoded};
}

MmdbValue MmdbArray(const std::vector<MmdbValue> &elements)
{
    std::string bytes = Control(Array, elements.size());
    for (const MmdbValue &element : elements)
        bytes += element.bytes;
    return {bytes};
}

void PutMmdbRecord(std::string &bytes, unsigned recordSize, std::uint32_t node, int side, std::uint32_t value)
{
    // recordSize is in bits and a node has two records, so a node takes recordSize / 4 bytes: 6, 7
    // or 8.
    const std::size_t offset = std::size_t(node) * recordSize / 4;
    switch (recordSize) {
    case 24:
        PutBigEndian(bytes, offset + 3 * side, value, 3);
        break;
    case 28:
        // The middle byte holds the top four bits of both: the left's high, the right's low.
        PutBigEndian(bytes, offset + 4 * side, value & 0xffffff, 3);
        // The other side's four bits are kept, so the sides can be written in either order. A left
        // value of 0x1234567 writes 23 45 67 and puts 1 in the high half of the middle byte.
        if (side == 0)
            bytes[offset + 3] = char((bytes[offset + 3] & 0x0f) | (value >> 20 & 0xf0));
        else
            bytes[offset + 3] = char((bytes[offset + 3] & 0xf0) | (value >> 24 & 0x0f));
        break;
    case 32:
        PutBigEndian(bytes, offset + 4 * side, value, 4);
        break;
    default:
        throw std::invalid_argument("record size " + std::to_string(recordSize));
    }
}

MmdbBytes MaxMindDbBytes(const MmdbFile &file)
{
    // The records, each written once.
    std::string data;
    std::map<std::string, std::size_t> recordOffsets;
    std::vector<std::size_t> records;
    Tree tree;
    for (const MmdbNetwork &network : file.networks) {
        // The offset offered is where the record would start if new; equal bytes found earlier
        // give back their first offset.
        const auto [place, added] = recordOffsets.emplace(network.record.bytes, data.size());
        if (added)
            data += network.record.bytes;
        tree.Insert(ReadPrefix(network.prefix, file.ipVersion), place->second);
    }
    if (file.ipVersion == 6 && file.mapIpv4) {
        // All 96 bits are zero here, the path to the IPv4 networks. Without a node at its end
        // there is nothing to share, and no alias is made.
        if (const auto ipv4Root = tree.NodeAt(service::IpAddress{service::IpAddress::Family::V6, {}}, 96))
            tree.Alias(*service::ParseIpAddress("::ffff:0:0"), 96, *ipv4Root);
    }

    // Numbered breadth first; a node that two paths reach is numbered once.
    const std::vector<TreeNode> &nodes = tree.Nodes();
    std::vector<std::uint32_t> numbers(nodes.size(), 0);
    std::vector<bool> numbered(nodes.size(), false);
    std::vector<std::size_t> order{0};
    numbered[0] = true;
    // The list grows while it is walked, and a node's place in it becomes its number. Nodes cut
    // off by a later insert or by the alias are not reached, so the node count comes from this
    // list and not from the tree.
    for (std::size_t next = 0; next < order.size(); ++next) {
        numbers[order[next]] = std::uint32_t(next);
        for (const Child &child : nodes[order[next]].children) {
            if (child.kind == Child::Node && !numbered[child.index]) {
                numbered[child.index] = true;
                order.push_back(child.index);
            }
        }
    }

    MmdbBytes written;
    written.nodeCount = std::uint32_t(order.size());
    const std::size_t treeSize = std::size_t(written.nodeCount) * file.recordSize / 4;
    written.bytes.assign(treeSize + 16, '\0');
    for (std::size_t i = 0; i < order.size(); ++i) {
        for (int side = 0; side < 2; ++side) {
            const Child child = nodes[order[i]].children[side];
            // The node count itself means no data. Records lie above it by the 16 separator bytes
            // plus their offset: with 100 nodes, the record at offset 0 is 116.
            std::uint32_t value = written.nodeCount;
            if (child.kind == Child::Node)
                value = numbers[child.index];
            else if (child.kind == Child::Record)
                value = std::uint32_t(written.nodeCount + 16 + child.index);
            PutMmdbRecord(written.bytes, file.recordSize, std::uint32_t(i), side, value);
        }
    }
    written.dataSection = written.bytes.size();
    written.bytes += data;

    std::vector<std::pair<std::string, MmdbValue>> metadata = {
        {"binary_format_major_version", MmdbUint16(2)},
        {"binary_format_minor_version", MmdbUint16(0)},
        {"build_epoch", MmdbUint64(file.buildEpoch)},
        {"database_type", MmdbString("Quellory-Test")},
        {"description", MmdbMap({{"en", MmdbString("A test file of Quellory's")}})},
        {"ip_version", MmdbUint16(std::uint16_t(file.ipVersion))},
        {"languages", MmdbArray({MmdbString("en"), MmdbString("zh-CN")})},
        {"node_count", MmdbUint32(written.nodeCount)},
        {"record_size", MmdbUint16(std::uint16_t(file.recordSize))},
    };
    // These changes touch the metadata alone; the tree above keeps the node count and record size
    // it was written with, so the two can be made to disagree.
    for (const auto &[key, value] : file.metadataChanges) {
        bool replaced = false;
        for (auto &field : metadata) {
            if (field.first == key) {
                field.second = value;
                replaced = true;
            }
        }
        if (!replaced)
            metadata.emplace_back(key, value);
    }
    written.marker = written.bytes.size();
    // The escape \xEF ends at the M, which is no hexadecimal digit, so the marker needs no split
    // literal.
    written.bytes += "\xAB\xCD\xEFMaxMind.com";
    written.bytes += MmdbMap(metadata).bytes;
    return written;
}
