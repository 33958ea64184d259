// The inversions of a sequence of few distinct ranks, counted with a binary
// indexed tree of the ranks seen so far instead of by merging: the way the
// radix sorts count the discordant pairs when y has at most
// RANK_TREE_MAX_RANKS distinct values.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "measures/kendall_inversions.h"

namespace duostat {

// Element j has j predecessors, of which those not above its rank are the
// tree's prefix count.
std::int64_t CountInversionsOfFewRanks(const std::uint32_t* ranks, std::uint32_t* tree, std::int32_t n,
                                       std::uint32_t largest) {
    std::memset(tree, 0, (static_cast<std::size_t>(largest) + 1) * sizeof *tree);
    std::int64_t inversions = 0;
    for (std::int32_t j = 0; j < n; ++j) {
        const std::uint32_t rank = ranks[j];
        std::uint32_t notAbove = 0;
        for (std::uint32_t i = rank; i > 0; i &= i - 1) notAbove += tree[i];
        inversions += static_cast<std::uint32_t>(j) - notAbove;
        for (std::uint32_t i = rank; i <= largest; i += i & (0 - i)) ++tree[i];
    }
    return inversions;
}

}  // namespace duostat
