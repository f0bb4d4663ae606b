#include "recordtexts.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

namespace service {

namespace {

// A slot for each this many bytes of room: a location answer takes about 230, so that at most half
// the slots are taken, and they cost at most an eighth of the room more.
constexpr std::size_t RoomPerSlot = 128;
// The slots a key may take, from its first on: a search ends at the first free one.
constexpr std::size_t ProbedSlots = 8;

std::size_t SlotCount(std::size_t roomBytes)
{
    return roomBytes == 0 ? 0 : std::bit_ceil(std::max<std::size_t>(roomBytes / RoomPerSlot, 2));
}

} // namespace

RecordTexts::RecordTexts(std::size_t roomBytes)
    : m_roomBytes(roomBytes),
      // Left as it is: its pages cost memory only once texts are written in them.
      m_room(std::make_unique_for_overwrite<char[]>(roomBytes)), m_slotCount(SlotCount(roomBytes)),
      m_slotShift(64 - std::countr_zero(std::max<std::size_t>(m_slotCount, 2))),
      m_slots(std::make_unique<std::atomic<const Entry *>[]>(m_slotCount))
{
}

std::string_view RecordTexts::TextOf(const Entry &entry)
{
    return {reinterpret_cast<const char *>(&entry + 1), entry.size};
}

std::size_t RecordTexts::FirstSlot(std::uint64_t key) const
{
    // Fibonacci hashing: the top bits of the product, which every bit of the key reaches.
    return std::size_t((key * 0x9e3779b97f4a7c15u) >> m_slotShift);
}

std::optional<std::string_view> RecordTexts::Find(std::uint64_t key) const
{
    if (m_slotCount == 0)
        return std::nullopt;
    const std::size_t first = FirstSlot(key);
    for (std::size_t probe = 0; probe < ProbedSlots; ++probe) {
        const Entry *kept = m_slots[(first + probe) & (m_slotCount - 1)].load(std::memory_order_acquire);
        if (!kept)
            return std::nullopt;
        if (kept->key == key)
            return TextOf(*kept);
    }
    return std::nullopt;
}

bool RecordTexts::Full() const { return m_used.load(std::memory_order_relaxed) >= m_roomBytes; }

const RecordTexts::Entry *RecordTexts::Write(std::uint64_t key, std::string_view text)
{
    // Each entry begins aligned for the next header.
    const std::size_t size = (sizeof(Entry) + text.size() + alignof(Entry) - 1) / alignof(Entry) * alignof(Entry);
    // A text that does not fit leaves the room spent: another would hardly fit either.
    const std::size_t offset = m_used.fetch_add(size, std::memory_order_relaxed);
    if (offset + size > m_roomBytes)
        return nullptr;
    Entry *entry = new (m_room.get() + offset) Entry{key, text.size()};
    std::memcpy(entry + 1, text.data(), text.size());
    return entry;
}

std::string_view RecordTexts::Keep(std::uint64_t key, std::string_view text)
{
    if (m_slotCount == 0)
        return text;
    const Entry *written = nullptr;
    const std::size_t first = FirstSlot(key);
    for (std::size_t probe = 0; probe < ProbedSlots; ++probe) {
        std::atomic<const Entry *> &slot = m_slots[(first + probe) & (m_slotCount - 1)];
        const Entry *kept = slot.load(std::memory_order_acquire);
        while (!kept) {
            if (!written && !(written = Write(key, text)))
                return text;
            // Release: a thread that finds the entry finds its bytes written.
            if (slot.compare_exchange_strong(kept, written, std::memory_order_release, std::memory_order_acquire))
                return TextOf(*written);
        }
        // A text written but not kept (another thread kept the record first, or took the last slot
        // its key may take) stays unused in the room.
        if (kept->key == key)
            return TextOf(*kept);
    }
    return text;
}

} // namespace service
