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
// The arena is fixed up front, with a bucket for each 128 bytes of it: a text that finds no room in it, or no
// free bucket among the few that its key may take, is not kept, and its caller makes it each time.
// Kept texts stay until the texts go.
class AnswerHeadCache
{
public:
    explicit AnswerHeadCache(std::size_t arenaBytes);
    AnswerHeadCache(const AnswerHeadCache &) = delete;
    AnswerHeadCache &operator=(const AnswerHeadCache &) = delete;

    // The text kept for key.
    std::optional<std::string_view> Find(std::uint64_t key) const;
    // Whether the arena is spent, full or past the first text that did not fit: then nothing more is kept.
    bool Full() const;
    // Keeps text for key where the arena has room; gives the text kept for key, which is another
    // thread's when it kept one first, or text itself when none is kept.
    std::string_view Keep(std::uint64_t key, std::string_view text);

private:
    // A kept text's header; its bytes follow it in the arena.
    struct Entry
    {
        std::uint64_t key;
        std::size_t size;
    };

    static std::string_view TextOf(const Entry &entry);
    // The bucket where the search for key begins.
    std::size_t FirstBucket(std::uint64_t key) const;
    // Writes key and text into the arena, unseen until a bucket points at them; nothing when they do not fit.
    const Entry *Write(std::uint64_t key, std::string_view text);

    const std::size_t m_arenaBytes;
    std::unique_ptr<char[]> m_arena;
    // Where the arena's free part begins; past the arena once a text did not fit.
    std::atomic<std::size_t> m_used = 0;
    const std::size_t m_bucketCount; // a power of two, or 0 for no arena
    const int m_bucketShift;
    std::unique_ptr<std::atomic<const Entry *>[]> m_buckets;
};

} // namespace service
