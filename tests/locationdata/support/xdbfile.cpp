/*
 * Builds the bytes of an xdb file in memory from a list of address ranges, so that tests can load
 * or damage them. XdbBytes reserves a zeroed header and vector index, appends the region texts,
 * then the segment index entries, and fills in the reserved offsets as they become known. On the
 * way, ranges are parsed and cut at prefix changes.
 */
#include "xdbfile.h"

#include "databasefile.h"
#include "ipaddress.h"
#include "littleendian.h"

#include <array>
#include <map>
#include <stdexcept>

namespace {

using Address = std::array<std::uint8_t, 16>; // network order; IPv4 in the first 4 bytes

Address ParsedAddress(const std::string &text, bool ipv6)
{
    const std::optional<service::IpAddress> parsed = service::ParseIpAddress(text);
    if (!parsed || (parsed->family == service::IpAddress::Family::V6) != ipv6)
        throw std::invalid_argument("not an address of the file's family: " + text);
    return parsed->bytes;
}

// Writes an entry's address as the maker does: IPv4 little-endian, IPv6 in network order.
void AppendAddress(std::string &bytes, const Address &address, bool ipv6)
{
    const std::size_t width = ipv6 ? 16 : 4;
    for (std::size_t index = 0; index < width; ++index)
        bytes += char(address[ipv6 ? index : 3 - index]);
}

struct Piece
{
    Address first;
    Address last;
    std::uint32_t region;
    std::uint16_t length;
};

// The range cut where its first two bytes change: the vector index finds entries by them.
void AppendPieces(std::vector<Piece> &pieces, Address first, const Address &last, std::uint32_t region,
                  std::uint16_t length, bool ipv6)
{
    const std::size_t width = ipv6 ? 16 : 4;
    while (true) {
        Address end = first;
        for (std::size_t index = 2; index < width; ++index)
            end[index] = 0xff;
        const bool lastPiece = first[0] == last[0] && first[1] == last[1];
        pieces.push_back({first, lastPiece ? last : end, region, length});
        if (lastPiece)
            return;
        // Both bytes count up as one number so that the carry works: after 1.255, 0x01ff, comes
        // 0x0200, 2.0.
        const unsigned next = (unsigned(first[0]) << 8 | first[1]) + 1;
        first = Address{};
        first[0] = std::uint8_t(next >> 8);
        first[1] = std::uint8_t(next);
    }
}

} // namespace

std::size_t XdbEntrySize(bool ipv6) { return ipv6 ? 38 : 14; }

std::size_t XdbEntryOffset(std::string_view bytes, bool ipv6, std::size_t index)
{
    // Reads the header field, so the header must be filled in already.
    return service::ReadUint32Le(bytes.data() + XdbFirstEntryField) + index * XdbEntrySize(ipv6);
}

std::size_t XdbVectorOffset(std::size_t prefix) { return XdbHeaderSize + prefix * 8; }

std::string XdbBytes(const XdbFile &file)
{
    if (file.ipv6 && file.structure < 3)
        throw std::invalid_argument("structure 2 holds IPv4 alone");
    std::string bytes(XdbRegionsStart, '\0');
    PutUint16Le(bytes, 0, std::uint16_t(file.structure));
    PutUint16Le(bytes, 2, 1); // the vector index policy
    PutUint32Le(bytes, 4, file.createdAt);
    if (file.structure >= 3) {
        PutUint16Le(bytes, XdbIpVersionField, file.ipv6 ? 6 : 4);
        PutUint16Le(bytes, XdbPointerSizeField, 4);
    }

    std::map<std::string, std::uint32_t> written;
    std::vector<Piece> pieces;
    for (const XdbRange &range : file.ranges) {
        // The size is taken before the text is appended, so it is the offset where a new region
        // will start; a repeated region keeps its first offset.
        auto [place, added] = written.try_emplace(range.region, std::uint32_t(bytes.size()));
        if (added)
            bytes += range.region;
        AppendPieces(pieces, ParsedAddress(range.first, file.ipv6), ParsedAddress(range.last, file.ipv6), place->second,
                     std::uint16_t(range.region.size()), file.ipv6);
    }

    const std::size_t entrySize = XdbEntrySize(file.ipv6);
    PutUint32Le(bytes, XdbFirstEntryField, std::uint32_t(bytes.size()));
    for (const Piece &piece : pieces) {
        const std::size_t at = bytes.size();
        AppendAddress(bytes, piece.first, file.ipv6);
        AppendAddress(bytes, piece.last, file.ipv6);
        bytes.append(6, '\0');
        PutUint16Le(bytes, bytes.size() - 6, piece.length);
        PutUint32Le(bytes, bytes.size() - 4, piece.region);
        const std::size_t vector = XdbVectorOffset(std::size_t{piece.first[0]} << 8 | piece.first[1]);
        // Zero marks a prefix with no entry yet, as entries lie beyond the header. The start is
        // set once while the end moves on with each piece, so the pair spans the prefix's entries,
        // end exclusive.
        if (service::ReadUint32Le(bytes.data() + vector) == 0)
            PutUint32Le(bytes, vector, std::uint32_t(at));
        PutUint32Le(bytes, vector + 4, std::uint32_t(at + entrySize));
    }
    // Points at the start of the last entry, not past it.
    PutUint32Le(bytes, XdbLastEntryField, std::uint32_t(bytes.size() - entrySize));
    return bytes;
}

void PutUint16Le(std::string &bytes, std::size_t offset, std::uint16_t value)
{
    bytes[offset] = char(value & 0xff);
    bytes[offset + 1] = char(value >> 8);
}
