// Kendall's pair counts of two whole columns from their per-column ranks
// and the first column's order, in O(n log n): the pairs of opposite order counted as the
// inversions of the second column's ranks taken in the first column's
// order, by a Fenwick tree for shorter columns and by a merge sort for
// longer ones.
#ifndef DUOSTAT_ENGINE_MATRIX_KENDALL_H
#define DUOSTAT_ENGINE_MATRIX_KENDALL_H

#include <cstdint>
#include <vector>

#include "matrix_columns.h"
#include "engine_seam.h"

namespace duostat_engine {

// Scratch of one thread, reused across pairs.
struct KendallScratch {
    std::vector<std::int32_t> tree;      // the Fenwick tree over b's ranks
    std::vector<std::int32_t> seen;      // b ranks met in the current run of equal a values
    std::vector<std::int32_t> sequence;  // b's ranks in a's order, merge sorted
    std::vector<std::int32_t> spare;     // the merge sort's second buffer
};

// From this many rows the pairs are counted by the merge sort, below it by
// the tree; the choice moves only the speed, never a count. Decided by
// timing the two ways called directly (bench/matrix_bench.cpp,
// --benchmark_filter='^KendallCounts/' --benchmark_repetitions=3, the bench
// preset, native x86-64, pinned to one core of a shared machine, medians;
// merge time over tree time, on distinct values then on values of rows / 8
// levels): at 4,096 rows 1.42 2.36; at 8,192 1.14 1.47; at 16,384 0.84
// 1.22; at 100,000 0.51 0.97; at 2,000,000 0.13 0.51. The tree of up to
// 8,192 ranks stays in the cache and wins there; beyond, its random steps
// miss. Heavily tied columns keep the tree longer (the merge first sorts
// each run of equal a values), but untied columns, the common long ones,
// gain from 16,384.
constexpr std::int64_t KENDALL_MERGE_MIN_ROWS = 16384;

// The merge sort's passes below this width are made chunk by chunk, each
// chunk's two buffers (2 x 128 KB) staying in the cache through all of
// them; the wider passes sweep the whole sequence.
constexpr std::int64_t KENDALL_MERGE_CHUNK = std::int64_t{1} << 15;

// The library's counts (duostat::PairCounts) of the window of pairs
// (a_k, b_k), k = 0 .. rows - 1, for two columns of finite values, with
// aOrder a's KendallOrder. With P
// the n (n - 1) / 2 pairs, Ta and Tb the pairs tied in a and in b, Tab
// those tied in both and Nd those of strictly opposite order:
//   xUntied = P - Ta, yUntied = P - Tb,
//   concordance = (P - Ta - Tb + Tab) - 2 Nd,
// the untied pairs being the concordant and the discordant ones. Nd is
// found by walking a's order one run of equal a values at a time: each
// member of the run counts the b ranks above its own among the rows of
// smaller a (a query of the tree), then the run's b ranks are added to the
// tree; Tab are the pairs of equal b ranks within each run. The library counts a
// finite pair by the signs of its two differences alone, so these are
// exactly its counts, and (b, a) gives the same concordance with the two
// untied counts swapped.
duostat::PairCounts KendallPairCounts(const std::int32_t* aOrder, const KendallColumn& a, const KendallColumn& b,
                                      std::int64_t rows, KendallScratch& scratch);

// The two ways KendallPairCounts chooses between by the rows, the same
// counts in every case.
//   ByTree   walks a's order with the Fenwick tree, as above: a random
//            step through the tree per row and level, slow once the tree
//            outgrows the cache;
//   ByMerge  gathers b's ranks in a's order, sorts each run of equal a
//            values (counting Tab from the equal neighbours), then counts
//            Nd as the inversions of the whole sequence by a bottom-up
//            merge sort: log2(rows) sequential passes.
duostat::PairCounts KendallPairCountsByTree(const std::int32_t* aOrder, const KendallColumn& a, const KendallColumn& b,
                                            std::int64_t rows, KendallScratch& scratch);
duostat::PairCounts KendallPairCountsByMerge(const std::int32_t* aOrder, const KendallColumn& a, const KendallColumn& b,
                                             std::int64_t rows, KendallScratch& scratch);

}  // namespace duostat_engine

#endif  // DUOSTAT_ENGINE_MATRIX_KENDALL_H
