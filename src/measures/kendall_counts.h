// The three pair counts behind Kendall's tau-b, the ways of forming them
// over a window, and the one routine that chooses among the ways.
//
// The general pair loop is the definition: the pair rule below, applied to
// each of the n(n - 1)/2 pairs. The faster ways give the same three
// integers for every window they accept:
//  - the finite pair loop, for windows without NaN or infinity, where the
//    signs of the differences are those of plain comparisons;
//  - the SSE2 forms of both loops, two pairs per step with the same rule in
//    64-bit lanes (kendall_pair_loop_sse2.cpp);
//  - the counts by sorting, for finite windows, in O(n log n): with the
//    pairs ordered by x, ties broken by y, the discordant pairs are the
//    inversions of y, and the tied pairs come from runs of equal values;
//    merge sorts for shorter windows, radix sorts for longer ones
//    (kendall_merge_sorts.cpp, kendall_radix_sorts.cpp). For finite values
//    equality and order by comparison are the pair loop's own (+0 equal to
//    -0), so the counts agree exactly.
// CountPairs chooses among them by the window's size and finiteness; the
// thresholds it uses are defined beside it and change only the speed.
#ifndef DUOSTAT_MEASURES_KENDALL_COUNTS_H
#define DUOSTAT_MEASURES_KENDALL_COUNTS_H

#include <cstddef>
#include <cstdint>

#include "measures/window.h"
#include "numeric/count_as_double.h"
#include "support/scratch.h"
#include "support/target.h"

namespace duostat {

// Over the n(n - 1)/2 unordered pairs of window positions:
//   concordance  +1 for each untied pair whose differences have the same
//                sign, -1 for every other untied pair;
//   xUntied      pairs whose x values differ, or whose product of
//                differences is a NaN;
//   yUntied      the same for y.
// A pair is untied when the product of its two differences is non-zero or a
// NaN. The differences and their product are taken as if formed without
// overflow or underflow: for finite values only the signs of the exact
// differences matter. A NaN value, two equal infinities, or an infinite
// difference against a zero one make the product a NaN, and such a pair
// counts as untied and of opposite order. Sixty-four bits hold the counts of
// every window a 32-bit length allows.
struct PairCounts {
    std::int64_t concordance;
    std::int64_t xUntied;
    std::int64_t yUntied;
};

// What Kendall returns for the clamped `output` (0 .. 3) of a window of n
// values with these counts:
//   0  tau = C / (sqrt(X) sqrt(Y)), the roots taken separately; not clamped,
//      and 0/0, a NaN, when either series has no spread;
//   1  its Fisher transform;
//   2  Erfc(|z| / 1.4142136), the two-sided normal probability of z;
//   3  z = tau / sqrt((4n + 10) / (9n (n - 1))), its normal score.
double KendallFromCounts(const PairCounts& counts, std::int32_t n, int output);

// The counts as Kendall forms them, the one choice among the ways below:
//  - a window holding a NaN or an infinity: the general pair loop;
//  - a finite window of at least MERGE_COUNT_MIN_WINDOW values: by sorting,
//    in one block of SORTING_BYTES_PER_VALUE n bytes taken from `scratch`
//    and released before returning; by merge sorts below RADIX_MIN_WINDOW
//    values, by radix sorts from there on;
//  - any other finite window, and one whose block cannot be had: the finite
//    pair loop.
// Each pair loop in its SSE2 form where the target has SSE2. Every choice
// gives the same counts.
PairCounts CountPairs(const Window& window, const ScratchAllocator& scratch);

// The thresholds of the choice, each decided by timing its two ways called
// directly (bench/measures_bench.cpp, the bench preset, native x86-64, the
// program pinned to one core, the fastest median of four or five rounds) in
// both of the benchmark's modes (0 sliding, 1 rotating) on both of its kinds
// of data (0 normal, 1 ties). The figures are the later way's time over the
// earlier one's: normal and ties sliding, then normal and ties rotating.
// Each threshold moves only the speed, never a count.
//
// From this many values a finite window is counted by sorting; below it the
// finite pair loop is the faster. --benchmark_filter='^Kendall(Direct|Merge)/'
// (KendallMerge over KendallDirect): at 160 values 1.04 0.98, 1.31 1.23; at
// 192 0.90 0.81, 1.07 1.02; at 224 0.82 0.75, 0.99 0.92; at 256 0.58 0.50,
// 0.72 0.64. The crossover is between 160 and 192 for sliding windows and
// between 192 and 224 for rotating ones.
constexpr std::int32_t MERGE_COUNT_MIN_WINDOW = 192;

// From this many values the counts by sorting take radix sorts, below it
// merge sorts. --benchmark_filter='^Kendall(MergeSorts|RadixSorts)/'
// (KendallRadixSorts over KendallMergeSorts): at 512 values 1.46 0.85, 1.33
// 0.81; at 640 1.05 0.58, 0.99 0.58; at 768 1.02 0.55, 0.89 0.52; at 896
// 0.86 0.49, 0.77 0.44; at 1024 1.09 0.58, 0.91 0.56 (merge sorts of a power
// of two merge equal halves throughout). On normal data the two are even
// from about 640 to 1024 values, the merge sorts the faster below; with
// ties the radix sorts are the faster from 384 values on.
constexpr std::int32_t RADIX_MIN_WINDOW = 768;

// Within the radix sorts, once the y values are ranked: with at most this
// many distinct y values the inversions of the ranks are counted with a tree
// of counts (2 log2(ranks) steps per value), with more by a merge sort
// (log2(n) passes). --benchmark_filter='^KendallRank(Tree|Merge)/' (the
// tree's time over the merge sort's, on n uniformly drawn ranks): at most
// 0.77 for every n from 1,024 to 262,144 and up to 65,536 ranks (0.70 for
// 65,536 ranks among 65,536 values, 0.63 among 262,144), and 0.99 for
// 262,144 ranks, whose tree of 1 MB no longer stays in the cache.
constexpr std::uint32_t RANK_TREE_MAX_RANKS = 65536;

// The bytes of scratch memory per window value that either count by
// sorting works in: two buffers of n 16-byte elements.
constexpr std::size_t SORTING_BYTES_PER_VALUE = 32;

// True when no value of the window is a NaN or an infinity.
bool WindowIsFinite(const Window& window);

// The definition: the pair rule for any window, NaN and infinities
// included, pair by pair; branch-free, nothing allocated, copied or sorted.
PairCounts CountPairsGeneral(const Window& window);

// The pair loop for a window without NaN or infinity (WindowIsFinite): the
// signs of the differences from comparisons alone. Branch-free.
PairCounts CountPairsFiniteScalar(const Window& window);

#if defined(DUOSTAT_HAVE_SSE2)
// The same counts as CountPairsGeneral for any window, two pairs per step
// with SSE2.
PairCounts CountPairsGeneralSse2(const Window& window);

// The same counts as CountPairsFiniteScalar, two pairs per step with SSE2.
PairCounts CountPairsFiniteSse2(const Window& window);
#endif

// The counts of a finite window (WindowIsFinite) of any size n >= 2 by
// sorting, in `block`: SORTING_BYTES_PER_VALUE n bytes aligned for double,
// which they overwrite. The window is only read.
PairCounts CountPairsByMergeSorts(const Window& window, void* block);
PairCounts CountPairsByRadixSorts(const Window& window, void* block);

}  // namespace duostat

#endif
