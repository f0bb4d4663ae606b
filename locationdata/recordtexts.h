#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

namespace service {

// Texts made of a source's records, each kept by its record's key (SourceRecord::key) once the first
// request has made it, and found again with no lock, so that threads answering at once share them.
// The room is fixed up front, with a slot for each 128 bytes of it: a text that finds no room, or no
// free slot among the few that its key may take, is not kept, and its caller makes it each time.
// Kept texts stay until the texts go.
class RecordTexts
{
public:
    explicit RecordTexts(std::size_t roomBytes);
    RecordTexts(const RecordTexts &) = delete;
    RecordTexts &operator=(const RecordTexts &) = delete;

    // The text kept for key.
    std::optional<std::string_view> Find(std::uint64_t key) const;
    // Whether the room is spent, full or past the first text that did not fit: then nothing more is kept.
    bool Full() const;
    // Keeps text for key where there is room; gives the text kept for key, which is another
    // thread's when it kept one first, or text itself when none is kept.
    std::string_view Keep(std::uint64_t key, std::string_view text);

private:
    // A kept text's header; its bytes follow it in the room.
    struct Entry
    {
        std::uint64_t key;
        std::size_t size;
    };

    static std::string_view TextOf(const Entry &entry);
    // The slot where the search for key begins.
    std::size_t FirstSlot(std::uint64_t key) const;
    // Writes key and text into the room, unseen until a slot points at them; nothing when they do not fit.
    const Entry *Write(std::uint64_t key, std::string_view text);

    const std::size_t m_roomBytes;
    std::unique_ptr<char[]> m_room;
    // Where the room's free part begins; past the room once a text did not fit.
    std::atomic<std::size_t> m_used = 0;
    const std::size_t m_slotCount; // a power of two, or 0 for no room
    const int m_slotShift;
    std::unique_ptr<std::atomic<const Entry *>[]> m_slots;
};

} // namespace service
