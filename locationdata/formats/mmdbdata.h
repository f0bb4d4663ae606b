#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace service {

// The data section of a MaxMind DB file, read where a record's names lie with every offset checked
// against its end: what a lookup needs of libmaxminddb's decoding, but a map is read once for all the
// keys looked for in it, where libmaxminddb reads it again from its start for each (and a city file's
// lookups spent most of their time so). Broken data reads as missing, as libmaxminddb's errors do:
// a key is found when it comes before the first member that cannot be read.
//
// A reader may count what reading maps costs: the bytes that each read walks over, from the map's
// first member to where it stops. One read walks no more than the data section, so that a caller
// that reads a bounded number of maps for each record can bound the whole in the data's size.
class MmdbData
{
public:
    // The types of the MaxMind DB format 2.0, with the numbers it gives them.
    enum class Type : std::uint8_t {
        Pointer = 1,
        Utf8String = 2,
        Double = 3,
        Bytes = 4,
        Uint16 = 5,
        Uint32 = 6,
        Map = 7,
        Int32 = 8,
        Uint64 = 9,
        Uint128 = 10,
        Array = 11,
        DataCacheContainer = 12,
        EndMarker = 13,
        Boolean = 14,
        Float = 15,
    };

    struct Value
    {
        Type type;
        // Bytes of a string, members of a map, elements of an array, the value of a boolean.
        std::size_t size;
        std::size_t payload; // where the value's bytes, members or elements begin
    };

    // bytes must stay alive and unchanged as long as the reader.
    explicit MmdbData(std::string_view bytes) : m_bytes(bytes) {}
    // A reader that adds to walked the bytes that its reads of maps walk over.
    MmdbData(std::string_view bytes, std::uint64_t &walked) : m_bytes(bytes), m_walked(&walked) {}

    // Where the value at offset lies: the target of the pointer there, else offset itself.
    std::size_t ValueOffset(std::size_t offset) const;

    // The value at offset, the pointer followed where one lies there; nothing when it cannot be read.
    std::optional<Value> At(std::size_t offset) const;

    // The values of the map's first members of each of keys, in the order of keys; nothing for a key the
    // map lacks, or that follows a member that cannot be read. The map is read until every key is found.
    template <std::size_t Count>
    std::array<std::optional<Value>, Count> Members(const Value &map,
                                                    const std::array<std::string_view, Count> &keys) const
    {
        static_assert(Count <= 64);
        std::array<std::optional<Value>, Count> found{};
        FindMembers(map, keys, found);
        return found;
    }

    // The text of a string; empty for any other value.
    std::string_view Text(const std::optional<Value> &value) const;
    // An unsigned integer that fits in 32 bits; nothing for another value.
    std::optional<std::uint32_t> Uint32(const std::optional<Value> &value) const;

private:
    // What the bytes at offset say, a pointer not followed (its target is its payload): the value, and
    // where the bytes after it begin (for a map or an array, its first member or element).
    struct Head
    {
        Value value;
        std::size_t next;
    };
    std::optional<Head> HeadAt(std::size_t offset) const;
    // The value that head says, its pointer followed: a pointer to a pointer is broken data.
    std::optional<Value> Follow(const Head &head) const;
    // Where the bytes after the value of head begin, its members and elements skipped; nothing when
    // they cannot be read, or lie deeper than libmaxminddb reads.
    std::optional<std::size_t> SkipFrom(const Head &head, unsigned depth) const;
    void FindMembers(const Value &map, std::span<const std::string_view> keys,
                     std::span<std::optional<Value>> found) const;

    std::string_view m_bytes;
    std::uint64_t *m_walked = nullptr;
};

} // namespace service
