// The inversions of a sequence of few distinct ranks, counted with a binary
// indexed tree of the ranks seen so far instead of by merging: the way the
// radix sorts count the discordant pairs when y has at most
// RANK_TREE_MAX_RANKS distinct values. Inline, so that the radix sorts'
// code keeps it in its own body.
#ifndef DUOSTAT_MEASURES_KENDALL_RANK_TREE_H
#define DUOSTAT_MEASURES_KENDALL_RANK_TREE_H

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace duostat {
// Internal linkage: each source that includes this compiles its own copy
// into its own code, as if written there, rather than one copy shared
// between sources that the linker places apart from all of them.
namespace {

// The number of positions i < j with ranks[i] > ranks[j], for n ranks from
// 1 to `largest`, with `tree` (largest + 1 counts) as the tree: element j
// has j predecessors, of which those not above its rank are the tree's
// prefix count; 2 log2(largest) steps per rank.
inline std::int64_t CountInversionsOfFewRanks(const std::uint32_t* ranks, std::uint32_t* tree, std::int32_t n,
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

}  // namespace
}  // namespace duostat

#endif
