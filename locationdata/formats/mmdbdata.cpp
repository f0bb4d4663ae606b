/*
 * Decodes values from the data section of a MaxMind DB, working on offsets into one byte view and
 * copying nothing. HeadAt is the base of it all: it reads one control byte with its size bytes and
 * checks that the value fits in the data. Follow resolves a pointer, and At joins the two.
 * FindMembers walks a map member by member, using SkipFrom to step over values, and Text and
 * Uint32 turn a found value into something usable. Unreadable data comes back as an empty
 * optional, not as an exception.
 */
#include "mmdbdata.h"

namespace service {

namespace {

// As libmaxminddb, which refuses data nested deeper.
constexpr unsigned MostDepth = 512;

} // namespace

std::optional<MmdbData::Head> MmdbData::HeadAt(std::size_t offset) const
{
    const auto byte = [this](std::size_t at) { return std::size_t(std::uint8_t(m_bytes[at])); };
    // With offset inside the data, at is no larger than the size, so the subtractions from
    // m_bytes.size() below cannot wrap.
    if (offset >= m_bytes.size())
        return std::nullopt;
    const std::size_t control = byte(offset);
    std::size_t at = offset + 1;
    if (Type(control >> 5) == Type::Pointer) {
        // Its size bits tell how many bytes follow, its value bits the high bits of the offset but for the largest.
        const std::size_t following = (control >> 3 & 3) + 1;
        if (following > m_bytes.size() - at)
            return std::nullopt;
        std::size_t target = following == 4 ? 0 : control & 7;
        for (std::size_t index = 0; index < following; ++index)
            target = target << 8 | byte(at + index);
        // Each pointer length starts where the shorter one ends: one byte reaches 2047, two bytes
        // start at 2048. The bytes 0x28 0x00 0x05 say two following bytes and the number 5, so the
        // target is 5 + 2048 = 2053.
        constexpr std::size_t Bias[] = {0, 2048, 526336, 0};
        return Head{{Type::Pointer, 0, target + Bias[following - 1]}, at + following};
    }
    std::size_t type = control >> 5;
    if (type == 0) {
        // An extended type: 7 more than the next byte.
        if (at == m_bytes.size())
            return std::nullopt;
        // A next byte of 8 gives type 15, a float. A next byte of 0 would give 7, a map, which has
        // its direct form and is refused here.
        type = byte(at++) + 7;
        if (type < std::size_t(Type::Int32) || type > std::size_t(Type::Float))
            return std::nullopt;
    }
    std::size_t size = control & 0x1f;
    if (size >= 29) {
        const std::size_t following = size - 28;
        if (following > m_bytes.size() - at)
            return std::nullopt;
        // Sizes below 29 stand in the control byte; 29, 30 and 31 say that one, two or three size
        // bytes follow. With 0x5d 0x0a, a string has size 29 + 10 = 39.
        constexpr std::size_t Base[] = {29, 285, 65821};
        std::size_t more = 0;
        for (std::size_t index = 0; index < following; ++index)
            more = more << 8 | byte(at + index);
        size = Base[following - 1] + more;
        at += following;
    }
    const Value value{Type(type), size, at};
    std::size_t bytes = size;
    switch (value.type) {
    case Type::Map:
    case Type::Array:
        // The size counts members or elements here, not bytes, so it cannot be checked against the
        // end of the data; whoever walks them meets the end through HeadAt.
        return Head{value, at};
    case Type::Utf8String:
    case Type::Bytes:
        break;
    case Type::Double:
        if (size != 8)
            return std::nullopt;
        break;
    case Type::Float:
        if (size != 4)
            return std::nullopt;
        break;
    case Type::Uint16:
        // Fewer bytes than the type's width are valid, down to none, which stands for zero.
        if (size > 2)
            return std::nullopt;
        break;
    case Type::Uint32:
    case Type::Int32:
        if (size > 4)
            return std::nullopt;
        break;
    case Type::Uint64:
        if (size > 8)
            return std::nullopt;
        break;
    case Type::Uint128:
        if (size > 16)
            return std::nullopt;
        break;
    case Type::Boolean:
        // Its size is its value.
        bytes = 0;
        break;
    default:
        // A data cache container or an end marker has no place in a record.
        return std::nullopt;
    }
    if (bytes > m_bytes.size() - at)
        return std::nullopt;
    return Head{value, at + bytes};
}

// Follows one pointer at most, so pointers that form a loop cannot keep a lookup going.
std::optional<MmdbData::Value> MmdbData::Follow(const Head &head) const
{
    if (head.value.type != Type::Pointer)
        return head.value;
    const std::optional<Head> target = HeadAt(head.value.payload);
    if (!target || target->value.type == Type::Pointer)
        return std::nullopt;
    return target->value;
}

std::optional<MmdbData::Value> MmdbData::At(std::size_t offset) const
{
    const std::optional<Head> head = HeadAt(offset);
    return head ? Follow(*head) : std::nullopt;
}

// Where no head can be read, this gives offset back, so a result does not prove that a value lies
// there.
std::size_t MmdbData::ValueOffset(std::size_t offset) const
{
    const std::optional<Head> head = HeadAt(offset);
    return head && head->value.type == Type::Pointer ? head->value.payload : offset;
}

// Recurses through nested maps and arrays, each level one deeper, and gives up at MostDepth so
// that hostile nesting cannot exhaust the stack. Each item takes at least one byte, so an
// overstated count ends at the data's end.
std::optional<std::size_t> MmdbData::SkipFrom(const Head &head, unsigned depth) const
{
    // A pointer is skipped by its own bytes.
    if (head.value.type != Type::Map && head.value.type != Type::Array)
        return head.next;
    if (depth == MostDepth)
        return std::nullopt;
    // A map holds a key and a value for each member: 3 members are 6 items to skip.
    const std::size_t items = head.value.type == Type::Map ? 2 * head.value.size : head.value.size;
    std::size_t at = head.next;
    for (std::size_t item = 0; item < items; ++item) {
        const std::optional<Head> inner = HeadAt(at);
        const std::optional<std::size_t> next = inner ? SkipFrom(*inner, depth + 1) : std::nullopt;
        if (!next)
            return std::nullopt;
        at = *next;
    }
    return at;
}

// keys may number 64 at most, one bit of seen for each, and found needs a slot for every key.
// Slots of keys not met stay as the caller set them.
void MmdbData::FindMembers(const Value &map, std::span<const std::string_view> keys,
                           std::span<std::optional<Value>> found) const
{
    if (map.type != Type::Map)
        return;
    // Shifting a 64-bit number by 64 is undefined, hence the separate case. Three keys give (1 <<
    // 3) - 1 = 7, the lowest three bits.
    const std::uint64_t all = keys.size() == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << keys.size()) - 1;
    std::uint64_t seen = 0;
    std::size_t at = map.payload;
    for (std::size_t member = 0; member < map.size; ++member) {
        // A key is a string, or a pointer to one.
        const std::optional<Head> keyHead = HeadAt(at);
        const std::optional<Value> key = keyHead ? Follow(*keyHead) : std::nullopt;
        if (!key || key->type != Type::Utf8String)
            break;
        // The member's value follows the key's own bytes. Where the key is a pointer, that is
        // after the pointer, not after the string it leads to.
        const std::optional<Head> valueHead = HeadAt(keyHead->next);
        if (!valueHead)
            break;
        const std::string_view name(m_bytes.data() + key->payload, key->size);
        for (std::size_t index = 0; index < keys.size(); ++index) {
            // The bit is set even when the value cannot be followed, so a later duplicate of the
            // key never replaces the first.
            if ((seen >> index & 1) == 0 && name == keys[index]) {
                seen |= std::uint64_t{1} << index;
                found[index] = Follow(*valueHead);
                break;
            }
        }
        // The last key found, its value is not walked over.
        if (seen == all)
            break;
        // A value that cannot be skipped may have been walked up to the data's end: it counts as that.
        const std::optional<std::size_t> next = SkipFrom(*valueHead, 0);
        at = next.value_or(m_bytes.size());
        if (!next)
            break;
    }
    // Every way out of the loop ends here, so broken maps are counted too. After an early stop, at
    // still points to the start of the member that ended the walk.
    if (m_walked)
        *m_walked += at - map.payload;
}

// The view points into the reader's bytes and lives no longer than they do. HeadAt has already
// checked that the string lies within them.
std::string_view MmdbData::Text(const std::optional<Value> &value) const
{
    if (!value || value->type != Type::Utf8String)
        return {};
    return m_bytes.substr(value->payload, value->size);
}

std::optional<std::uint32_t> MmdbData::Uint32(const std::optional<Value> &value) const
{
    // Signed integers are refused, as are 128-bit ones, so at most 8 bytes reach the loop and
    // number cannot overflow.
    if (!value || (value->type != Type::Uint16 && value->type != Type::Uint32 && value->type != Type::Uint64))
        return std::nullopt;
    std::uint64_t number = 0;
    // The most significant byte comes first: 0x01 0x02 gives 1 * 256 + 2 = 258. A value of no
    // bytes gives 0.
    for (std::size_t index = 0; index < value->size; ++index)
        number = number << 8 | std::uint8_t(m_bytes[value->payload + index]);
    if (number > 0xffffffffu)
        return std::nullopt;
    return std::uint32_t(number);
}

} // namespace service
