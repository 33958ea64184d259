// Kendall's pair counts of two columns by a Fenwick tree over the second
// column's ranks.

#include "matrix_kendall.h"

#include <algorithm>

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

// Pairs of equal values among group[0 .. size - 1], which it sorts.
std::int64_t EqualPairs(std::int32_t* group, std::int64_t size) {
    std::sort(group, group + size);
    std::int64_t pairs = 0;
    std::int64_t start = 0;
    for (std::int64_t k = 1; k <= size; ++k) {
        if (k < size && group[k] == group[start]) continue;
        pairs += (k - start) * (k - start - 1) / 2;
        start = k;
    }
    return pairs;
}

}  // namespace

duostat::PairCounts KendallPairCounts(const std::int32_t* aOrder, const KendallColumn& a, const KendallColumn& b,
                                      std::int64_t rows, KendallScratch& scratch) {
    const std::int32_t size = b.distinct;
    scratch.tree.assign(static_cast<std::size_t>(size) + 1, 0);
    std::int32_t* tree = scratch.tree.data();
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
            scratch.group.resize(static_cast<std::size_t>(end - start));
            for (std::int64_t p = start; p < end; ++p) {
                const std::int32_t rank = bRanks[order[p]];
                scratch.group[static_cast<std::size_t>(p - start)] = rank;
                opposite += inserted - AtMost(tree, rank);
            }
            for (std::int64_t p = start; p < end; ++p) Insert(tree, size, bRanks[order[p]]);
            tiedBoth += EqualPairs(scratch.group.data(), end - start);
        }
        inserted += end - start;
        start = end;
    }
    const std::int64_t pairs = rows * (rows - 1) / 2;
    const std::int64_t untied = pairs - a.ties.pairs - b.ties.pairs + tiedBoth;
    return {untied - 2 * opposite, pairs - a.ties.pairs, pairs - b.ties.pairs};
}

}  // namespace duostat_engine
