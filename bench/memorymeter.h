#pragma once

#include <cstddef>

// Counts the bytes the program holds from operator new and from the Tracked functions, so that a
// benchmark can tell the most that one call added at any moment.
namespace memorymeter {

// Starts a new peak from what is held now.
void StartPeak();

// The most held since StartPeak(), beyond what was held then.
std::size_t AddedPeak();

// malloc, realloc and free, counted; for allocators that do not go through operator new.
void *TrackedMalloc(std::size_t size);
void *TrackedRealloc(void *block, std::size_t size);
void TrackedFree(void *block);

} // namespace memorymeter
