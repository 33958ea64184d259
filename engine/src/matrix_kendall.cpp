// Kendall's pair counts of two columns by a Fenwick tree over the second
// column's ranks.

#include "matrix_kendall.h"

namespace duostat_engine {
namespace {

// A Fenwick tree of counts over ranks 0 .. size - 1 (node i + 1 for rank i).
inline void Insert(std::int32_t* tree, std::int32_t size, std::int32_t rank) {
    for (std::int32_t i = rank + 1; i <= size; i += i & -i) ++tree[i];
}

// How many inserted ranks are at most `rank`.
inline std::int32_t AtMost(const std::int32_t* tree, std::int32_t rank) {
    std::int32_t count = 0;
    for (std::int32_t i = rank + 1; i > 0; i -= i & -i) count += tree[i];
    return count;
}

}  // namespace

duostat::PairCounts KendallPairCounts(const std::int32_t* aOrder, const KendallColumn& a, const KendallColumn& b,
                                      std::int64_t rows, KendallScratch& scratch) {
    const std::int32_t size = b.distinct;
    scratch.tree.assign(static_cast<std::size_t>(size) + 1, 0);
    scratch.seen.assign(static_cast<std::size_t>(size), 0);
    std::int32_t* tree = scratch.tree.data();
    std::int32_t* seen = scratch.seen.data();
    const std::int32_t* order = aOrder;
    const std::int32_t* aRanks = a.ranks.data();
    const std::int32_t* bRanks = b.ranks.data();
    std::int64_t opposite = 0;
    std::int64_t tiedBoth = 0;
    std::int64_t inserted = 0;
    std::int64_t start = 0;
    while (start < rows) {
        const std::int32_t aRank = aRanks[order[start]];
        std::int64_t end = start + 1;
        while (end < rows && aRanks[order[end]] == aRank) ++end;
        if (end - start == 1) {
            const std::int32_t rank = bRanks[order[start]];
            opposite += inserted - AtMost(tree, rank);
            Insert(tree, size, rank);
        } else {
            // A run of equal a values: its b ranks are counted against the
            // rows before the run only, and each member ties in both with
            // the members before it that share its b rank.
            for (std::int64_t p = start; p < end; ++p) {
                const std::int32_t rank = bRanks[order[p]];
                opposite += inserted - AtMost(tree, rank);
                tiedBoth += seen[rank]++;
            }
            for (std::int64_t p = start; p < end; ++p) {
                Insert(tree, size, bRanks[order[p]]);
                seen[bRanks[order[p]]] = 0;
            }
        }
        inserted += end - start;
        start = end;
    }
    const std::int64_t pairs = rows * (rows - 1) / 2;
    const std::int64_t untied = pairs - a.ties.pairs - b.ties.pairs + tiedBoth;
    return {untied - 2 * opposite, pairs - a.ties.pairs, pairs - b.ties.pairs};
}

}  // namespace duostat_engine
