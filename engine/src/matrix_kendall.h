// Kendall's pair counts of two whole columns from their per-column ranks
// and the first column's order, in O(n log n): the pairs of opposite order counted as the
// inversions of the second column's ranks taken in the first column's
// order, by a Fenwick tree.
#ifndef DUOSTAT_ENGINE_MATRIX_KENDALL_H
#define DUOSTAT_ENGINE_MATRIX_KENDALL_H

#include <cstdint>
#include <vector>

#include "matrix_columns.h"
#include "engine_seam.h"

namespace duostat_engine {

// Scratch of one thread, reused across pairs.
struct KendallScratch {
    std::vector<std::int32_t> tree;  // the Fenwick tree over b's ranks
    std::vector<std::int32_t> seen;  // b ranks met in the current run of equal a values
};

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

}  // namespace duostat_engine

#endif  // DUOSTAT_ENGINE_MATRIX_KENDALL_H
