// The pair counts of Kendall's tau-b in O(n log n) time for long windows of
// finite values, by sorting and counting inversions, with O(n) scratch
// memory taken from a caller-chosen allocator for the length of one call.
#ifndef DUOSTAT_MEASURES_KENDALL_MERGE_COUNT_H
#define DUOSTAT_MEASURES_KENDALL_MERGE_COUNT_H

#include <cstddef>
#include <cstdint>

#include "measures/kendall_counts.h"
#include "measures/window.h"

namespace duostat {

// Where the scratch memory of one call comes from: `allocate` returns a
// block of at least `bytes` bytes aligned for double, or null; `release`
// gives back a block that `allocate` returned. `context` is passed to both.
struct ScratchAllocator {
    void* (*allocate)(std::size_t bytes, void* context);
    void (*release)(void* block, void* context);
    void* context;
};

// The C heap: malloc and free.
ScratchAllocator HeapScratch();

// For a window without NaN or infinity (WindowIsFinite), stores in `counts`
// exactly what the direct pair loop gives and returns true. Takes one block
// of 32 n bytes from `scratch` and releases it before returning. Returns
// false, with `counts` untouched and nothing held, when the block cannot be
// had (or its size cannot be expressed); the caller then counts directly.
bool CountPairsByMerging(const Window& window, const ScratchAllocator& scratch, PairCounts& counts);

// The two ways CountPairsByMerging counts, with the same contract, each for
// a window of any size: merge sorts alone, the faster below
// RADIX_MIN_WINDOW values, and radix sorts with a merge sort of ranks, the
// faster from there on. CountPairsByMerging takes the one its window's size
// calls for.
bool CountPairsByMergeSorts(const Window& window, const ScratchAllocator& scratch, PairCounts& counts);
bool CountPairsByRadixSorts(const Window& window, const ScratchAllocator& scratch, PairCounts& counts);
constexpr std::int32_t RADIX_MIN_WINDOW = 1024;

}  // namespace duostat

#endif
