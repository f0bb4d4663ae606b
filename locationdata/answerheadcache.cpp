#include "answerheadcache.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

namespace service {

namespace {

// A bucket for each this many bytes of arena: a location answer takes about 230, so that at most half
// the buckets are taken, and they cost at most an eighth of the arena more.
constexpr std::size_t ArenaPerBucket = 128;
// The buckets a key may take, from its first on: a search ends at the first free one.
constexpr std::size_t ProbedBuckets = 8;

std::size_t BucketCount(std::size_t arenaBytes)
{
    return arenaBytes == 0 ? 0 : std::bit_ceil(std::max<std::size_t>(arenaBytes / ArenaPerBucket, 2));
}

} // namespace

AnswerHeadCache::AnswerHeadCache(std::size_t arenaBytes)
    : m_arenaBytes(arenaBytes),
      // Left as it is: its pages cost memory only once texts are written in them.
      m_arena(std::make_unique_for_overwrite<char[]>(arenaBytes)), m_bucketCount(BucketCount(arenaBytes)),
      m_bucketShift(64 - std::countr_zero(std::max<std::size_t>(m_bucketCount, 2))),
      m_buckets(std::make_unique<std::atomic<const Entry *>[]>(m_bucketCount))
{
}

std::string_view AnswerHeadCache::TextOf(const Entry &entry)
{
    return {reinterpret_cast<const char *>(&entry + 1), entry.size};
}

std::size_t AnswerHeadCache::FirstBucket(std::uint64_t key) const
{
    // Fibonacci hashing: the top bits of the product, which every bit of the key reaches.
    return std::size_t((key * 0x9e3779b97f4a7c15u) >> m_bucketShift);
}

std::optional<std::string_view> AnswerHeadCache::Find(std::uint64_t key) const
{
    if (m_bucketCount == 0)
        return std::nullopt;
    const std::size_t first = FirstBucket(key);
    for (std::size_t probe = 0; probe < ProbedBuckets; ++probe) {
        const Entry *kept = m_buckets[(first + probe) & (m_bucketCount - 1)].load(std::memory_order_acquire);
        if (!kept)
            return std::nullopt;
        if (kept->key == key)
            return TextOf(*kept);
    }
    return std::nullopt;
}

bool AnswerHeadCache::Full() const { return m_used.load(std::memory_order_relaxed) >= m_arenaBytes; }

const AnswerHeadCache::Entry *AnswerHeadCache::Write(std::uint64_t key, std::string_view text)
{
    // Each entry begins aligned for the next header.
    const std::size_t size = (sizeof(Entry) + text.size() + alignof(Entry) - 1) / alignof(Entry) * alignof(Entry);
    // A text that does not fit leaves the arena spent: another would hardly fit either.
    const std::size_t offset = m_used.fetch_add(size, std::memory_order_relaxed);
    if (offset + size > m_arenaBytes)
        return nullptr;
    Entry *entry = new (m_arena.get() + offset) Entry{key, text.size()};
    std::memcpy(entry + 1, text.data(), text.size());
    return entry;
}

std::string_view AnswerHeadCache::Keep(std::uint64_t key, std::string_view text)
{
    if (m_bucketCount == 0)
        return text;
    const Entry *written = nullptr;
    const std::size_t first = FirstBucket(key);
    for (std::size_t probe = 0; probe < ProbedBuckets; ++probe) {
        std::atomic<const Entry *> &bucket = m_buckets[(first + probe) & (m_bucketCount - 1)];
        const Entry *kept = bucket.load(std::memory_order_acquire);
        while (!kept) {
            if (!written && !(written = Write(key, text)))
                return text;
            // Release: a thread that finds the entry finds its bytes written.
            if (bucket.compare_exchange_strong(kept, written, std::memory_order_release, std::memory_order_acquire))
                return TextOf(*written);
        }
        // A text written but not kept (another thread kept the record first, or took the last bucket
        // its key may take) stays unused in the arena.
        if (kept->key == key)
            return TextOf(*kept);
    }
    return text;
}

} // namespace service
