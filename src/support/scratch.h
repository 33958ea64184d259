// Where the library takes the scratch memory of one call: Spearman's two
// arrays and Kendall's block for counting by sorting. The exports take it
// from the C heap; the routines that need it take the allocator as an
// argument, so that tests can refuse a request or record it.
#ifndef DUOSTAT_SUPPORT_SCRATCH_H
#define DUOSTAT_SUPPORT_SCRATCH_H

#include <cstddef>
#include <cstdint>

namespace duostat {

// `allocate` returns a block of at least `bytes` bytes aligned for double,
// or null; `release` gives back a block that `allocate` returned. `context`
// is passed to both as it is.
struct ScratchAllocator {
    void* (*allocate)(void* context, std::size_t bytes);
    void (*release)(void* context, void* block);
    void* context;
};

// The C heap: malloc and free (scratch.cpp).
ScratchAllocator HeapScratch();

// A block of `count` elements of `size` bytes from `scratch`, or null when
// it cannot be had. When count * size does not fit in size_t (as n values
// of 32 bytes need not on a 32-bit target), nothing is asked and the result
// is null: a failed request, never a smaller block.
inline void* TakeScratch(const ScratchAllocator& scratch, std::size_t count, std::size_t size) {
    if (count > SIZE_MAX / size) return nullptr;
    return scratch.allocate(scratch.context, count * size);
}

}  // namespace duostat

#endif  // DUOSTAT_SUPPORT_SCRATCH_H
