/*
 * Keeps a running total of the bytes held in heap blocks and a high-water mark of it. The global
 * operator new and delete replaced here lead to TrackedMalloc and TrackedFree, which pass each
 * block to Count or Uncount. Both go by malloc_usable_size, so no size is stored beside a block,
 * but a block counted here must also be freed here or the total drifts.
 */
#include "memorymeter.h"

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<std::size_t> g_held{0};
std::atomic<std::size_t> g_peak{0};
std::atomic<std::size_t> g_peakStart{0};

// Counts what the block really takes, so that realloc and free can take off the same amount.
void Count(void *block)
{
    if (block == nullptr)
        return;
    // fetch_add gives the total from before the addition, so the size is added once more to get
    // the total with this block.
    const std::size_t held =
        g_held.fetch_add(malloc_usable_size(block), std::memory_order_relaxed) + malloc_usable_size(block);
    std::size_t peak = g_peak.load(std::memory_order_relaxed);
    // A failed exchange loads the newer peak into peak, so the loop ends once this total is stored
    // or another thread has stored one as high.
    while (held > peak && !g_peak.compare_exchange_weak(peak, held, std::memory_order_relaxed)) {
    }
}

void Uncount(void *block)
{
    if (block != nullptr)
        g_held.fetch_sub(malloc_usable_size(block), std::memory_order_relaxed);
}

// malloc may give null for 0 bytes, which would look like a failure here, so at least 1 byte is
// asked for.
void *NewBlock(std::size_t size)
{
    void *const block = memorymeter::TrackedMalloc(size == 0 ? 1 : size);
    if (block == nullptr)
        throw std::bad_alloc();
    return block;
}

} // namespace

namespace memorymeter {

// With 1000 bytes held here, a block of 300 taken and freed and then one of 200 leave the peak at
// 1300, so AddedPeak() gives 300.
void StartPeak()
{
    const std::size_t held = g_held.load(std::memory_order_relaxed);
    g_peakStart.store(held, std::memory_order_relaxed);
    g_peak.store(held, std::memory_order_relaxed);
}

std::size_t AddedPeak() { return g_peak.load(std::memory_order_relaxed) - g_peakStart.load(std::memory_order_relaxed); }

void *TrackedMalloc(std::size_t size)
{
    void *const block = std::malloc(size);
    Count(block);
    return block;
}

void *TrackedRealloc(void *block, std::size_t size)
{
    // Read before realloc, since the old block may be gone afterwards.
    const std::size_t before = block == nullptr ? 0 : malloc_usable_size(block);
    void *const grown = std::realloc(block, size);
    if (grown == nullptr && size != 0)
        return nullptr; // the old block stays, counted as it was
    g_held.fetch_sub(before, std::memory_order_relaxed);
    Count(grown);
    return grown;
}

void TrackedFree(void *block)
{
    // The size can be asked only while the block is still allocated, so this comes before free.
    Uncount(block);
    std::free(block);
}

} // namespace memorymeter

// Every allocation of the benchmark program is counted.
void *operator new(std::size_t size) { return NewBlock(size); }
void *operator new[](std::size_t size) { return NewBlock(size); }
void *operator new(std::size_t size, const std::nothrow_t &) noexcept
{
    return memorymeter::TrackedMalloc(size == 0 ? 1 : size);
}
void *operator new[](std::size_t size, const std::nothrow_t &) noexcept
{
    return memorymeter::TrackedMalloc(size == 0 ? 1 : size);
}
void operator delete(void *block) noexcept { memorymeter::TrackedFree(block); }
void operator delete[](void *block) noexcept { memorymeter::TrackedFree(block); }
void operator delete(void *block, std::size_t) noexcept { memorymeter::TrackedFree(block); }
void operator delete[](void *block, std::size_t) noexcept { memorymeter::TrackedFree(block); }
void operator delete(void *block, const std::nothrow_t &) noexcept { memorymeter::TrackedFree(block); }
void operator delete[](void *block, const std::nothrow_t &) noexcept { memorymeter::TrackedFree(block); }
