// The counts by sorting against the pair loop: both ways (merge sorts,
// radix sorts), each called directly at every size, and Kendall's choice
// among all ways, give the same three counts for every finite window, hence
// the same bits in every output; the choice takes its one block of scratch
// memory only where it sorts, and counts by the pair loop whenever the block
// cannot be had. The tree count of few ranks against merging them.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include "duostat.h"
#include "measures/kendall_counts.h"
#include "measures/kendall_inversions.h"
#include "measures/kendall_rank_tree.h"
#include "measures/window.h"
#include "kendall_support.h"
#include "scratch_support.h"
#include "test_support.h"

namespace {

using duostat::PairCounts;
using duostat::Window;
using namespace duostat_test;

// Kinds of series, from continuous values to a handful of distinct ones,
// with signed zeros, values from subnormal to the largest finite, and
// neighbours a few units in the last place apart on both sides of zero (the
// radix sorts' keys then differ only in their lowest digits, or in all).
enum Kind { CONTINUOUS, SMALL_INTEGERS, TWO_VALUES, SIGNED_ZEROS, EXTREMES, NEIGHBOURS, KIND_COUNT };

double Draw(std::mt19937_64& random, int kind) {
    static const double SIGNED[] = {0.0, -0.0, 1.0, -1.0, 0.0};
    static const double EXTREME[] = {0.0,
                                     -0.0,
                                     5e-324,
                                     -5e-324,
                                     1e-310,
                                     1e-300,
                                     2e-300,
                                     -1e-300,
                                     1.7e308,
                                     -1.7e308,
                                     1.7976931348623157e308,
                                     -1.7976931348623157e308,
                                     1,
                                     -1};
    switch (kind) {
    case CONTINUOUS:
        return std::normal_distribution<double>()(random);
    case SMALL_INTEGERS:
        return std::uniform_int_distribution<int>(0, 6)(random);
    case TWO_VALUES:
        return std::uniform_int_distribution<int>(0, 1)(random);
    case SIGNED_ZEROS:
        return SIGNED[std::uniform_int_distribution<int>(0, 4)(random)];
    default:
        return EXTREME[std::uniform_int_distribution<int>(0, 13)(random)];
    }
}

// Sizes from 2 upward: dense around the insertion runs and the first
// merges, around the two sizes where the choice changes ways (from the pair
// loop to sorting, from merge sorts to radix sorts), with powers of two
// (whole groups of runs) and their neighbours.
std::vector<int> Sizes() {
    std::vector<int> sizes;
    for (int n = 2; n <= 70; ++n) sizes.push_back(n);
    for (int n = duostat::MERGE_COUNT_MIN_WINDOW - 40; n <= duostat::MERGE_COUNT_MIN_WINDOW + 40; ++n)
        sizes.push_back(n);
    for (int n = duostat::RADIX_MIN_WINDOW - 4; n <= duostat::RADIX_MIN_WINDOW + 4; ++n) sizes.push_back(n);
    for (int n : {255, 256, 257, 511, 512, 513, 1000, 2047, 2048, 2049, 3333, 4096, 4097}) sizes.push_back(n);
    return sizes;
}

// A block for the counts by sorting of a window of n values.
std::vector<double> BlockFor(int n) {
    return std::vector<double>(duostat::SORTING_BYTES_PER_VALUE / sizeof(double) * n);
}

// Both ways of counting by sorting, whatever the window's size, each in a
// block of its own, and the choice that Kendall makes, from the C heap.
struct SortedWay {
    const char* name;
    PairCounts (*count)(const Window&, void*);
};
const SortedWay SORTED_WAYS[] = {
    {"merge sorts", duostat::CountPairsByMergeSorts},
    {"radix sorts", duostat::CountPairsByRadixSorts},
};

TEST(KendallSorting, SameCountsAndBitsAsThePairLoop) {
    std::mt19937_64 random(7321);
    int trial = 0;
    for (int n : Sizes()) {
        for (int variant = 0; variant < 3; ++variant, ++trial) {
            const int xKind = trial % KIND_COUNT;
            const int yKind = (trial / KIND_COUNT) % KIND_COUNT;
            std::vector<double> x(n), y(n);
            for (int k = 0; k < n; ++k) x[k] = Draw(random, xKind);
            // Duplicated pairs, y a copy of x, or y a series of its own.
            for (int k = 0; k < n; ++k) {
                if (variant == 0 && k > 0 && random() % 4 == 0) {
                    const int earlier = static_cast<int>(random() % k);
                    x[k] = x[earlier];
                    y[k] = y[earlier];
                } else {
                    y[k] = variant == 1 ? x[k] : Draw(random, yKind);
                }
            }
            const int flags = trial % 4;
            const Window w = WindowOf(x, flags & 1, y, flags & 2);
            SCOPED_TRACE(::testing::Message() << "n " << n << " kinds " << xKind << ", " << yKind << " variant "
                                              << variant << " flags " << flags);
            ASSERT_TRUE(duostat::WindowIsFinite(w));
            const PairCounts loop = FinitePairLoop(w);
            std::vector<double> block = BlockFor(n);
            for (const SortedWay& way : SORTED_WAYS)
                EXPECT_TRUE(SameCounts(way.count(w, block.data()), loop)) << way.name;
            EXPECT_TRUE(SameCounts(duostat::CountPairs(w, duostat::HeapScratch()), loop)) << "as Kendall chooses";
            for (int output = 0; output <= DUOSTAT_KENDALL_LAST_OUTPUT && n >= 6; ++output) {  // below 6, the guard
                const double exported = Kendall(x.data(), flags & 1, y.data(), flags & 2, n, 0, n, output);
                EXPECT_TRUE(SameBits(exported, duostat::KendallFromCounts(loop, n, output))) << "output " << output;
            }
        }
    }
}

// Beyond the sizes the pair loop can check in a test, and beyond 65,536
// values (more pairs than 32 bits count), the two ways agree.
TEST(KendallSorting, BothWaysAgreeOnLongWindows) {
    std::mt19937_64 random(99);
    const int n = 70001;
    for (int kind = 0; kind < KIND_COUNT; ++kind) {
        std::vector<double> x(n), y(n);
        for (int k = 0; k < n; ++k) {
            x[k] = Draw(random, kind);
            y[k] = kind % 2 == 0 ? Draw(random, (kind + 1) % KIND_COUNT) : x[k] + Draw(random, SMALL_INTEGERS);
        }
        const Window w = WindowOf(x, kind % 2 == 0, y, kind % 3 == 0);
        ASSERT_TRUE(duostat::WindowIsFinite(w));
        std::vector<double> block = BlockFor(n);
        const PairCounts merged = duostat::CountPairsByMergeSorts(w, block.data());
        EXPECT_TRUE(SameCounts(duostat::CountPairsByRadixSorts(w, block.data()), merged)) << "kind " << kind;
    }
}

// Long windows holding a NaN or an infinity take the general pair loop,
// whose rules for them differ from any ordering, without memory.
TEST(KendallSorting, NonFiniteWindowsAreCountedPairByPair) {
    const int n = duostat::MERGE_COUNT_MIN_WINDOW + 9;
    for (double bad : {NaN, Inf, -Inf}) {
        std::vector<double> x(n), y(n);
        for (int k = 0; k < n; ++k) {
            x[k] = k % 5;
            y[k] = (k * 7) % 11;
        }
        x[3] = x[40] = bad;
        y[n - 1] = bad;
        const Window w = WindowOf(x, true, y, true);
        const PairCounts general = duostat::CountPairsGeneral(w);
        RecordingScratch scratch;
        EXPECT_TRUE(SameCounts(duostat::CountPairs(w, scratch.Interface()), general));
        EXPECT_TRUE(scratch.requested.empty());
        EXPECT_TRUE(SameBits(Kendall(x.data(), 1, y.data(), 1, n, 0, n, Coefficient),
                             duostat::KendallFromCounts(general, n, Coefficient)));
    }
}

// From MERGE_COUNT_MIN_WINDOW values on (on both sides of RADIX_MIN_WINDOW)
// the choice takes one block of SORTING_BYTES_PER_VALUE n bytes and gives it
// back; below, it takes nothing.
TEST(KendallSorting, TakesOneBlockAndReleasesIt) {
    const struct {
        int n;
        bool sorted;
    } windows[] = {
        {duostat::MERGE_COUNT_MIN_WINDOW - 1, false},
        {duostat::MERGE_COUNT_MIN_WINDOW, true},
        {duostat::RADIX_MIN_WINDOW - 1, true},
        {duostat::RADIX_MIN_WINDOW, true},
    };
    for (const auto& c : windows) {
        std::vector<double> x(c.n), y(c.n);
        for (int k = 0; k < c.n; ++k) {
            x[k] = (k * 13) % 17;
            y[k] = (k * 5) % 9;
        }
        const Window w = WindowOf(x, true, y, false);
        RecordingScratch scratch;
        EXPECT_TRUE(SameCounts(duostat::CountPairs(w, scratch.Interface()), FinitePairLoop(w)));
        if (c.sorted) {
            ASSERT_EQ(scratch.requested.size(), 1u) << "n " << c.n;
            EXPECT_EQ(scratch.requested[0], duostat::SORTING_BYTES_PER_VALUE * c.n);
            EXPECT_EQ(scratch.released, scratch.handedOut);
        } else {
            EXPECT_TRUE(scratch.requested.empty()) << "n " << c.n;
        }
        EXPECT_TRUE(scratch.live.empty());
        EXPECT_EQ(scratch.foreignReleases, 0);
    }
}

// Without its block the choice counts by the pair loop, on both sides of
// RADIX_MIN_WINDOW.
TEST(KendallSorting, FallsBackToThePairLoopWithoutMemory) {
    for (int n : {duostat::RADIX_MIN_WINDOW - 24, duostat::RADIX_MIN_WINDOW + 24}) {
        std::vector<double> x(n), y(n);
        std::mt19937_64 random(5);
        for (int k = 0; k < n; ++k) {
            x[k] = Draw(random, SMALL_INTEGERS);
            y[k] = x[k] + Draw(random, CONTINUOUS);
        }
        const Window w = WindowOf(x, false, y, true);
        RecordingScratch refusing;
        refusing.refuse = RecordingScratch::REFUSE_ALL;
        EXPECT_TRUE(SameCounts(duostat::CountPairs(w, refusing.Interface()), FinitePairLoop(w)));
        EXPECT_EQ(refusing.requested.size(), 1u);
        EXPECT_TRUE(refusing.released.empty());
    }
}

// The tree count of few distinct ranks gives the merge count's inversions,
// for as many ranks as the radix sorts hand it and more, with every rank
// present or some missing.
TEST(KendallSorting, RankTreeCountsAsMerging) {
    std::mt19937_64 random(31);
    for (int n : {1, 2, 17, 300, 2500}) {
        for (std::uint32_t largest : {1u, 2u, 7u, 64u, duostat::RANK_TREE_MAX_RANKS, 3000u}) {
            std::vector<std::uint32_t> ranks(n);
            for (auto& r : ranks) r = 1 + static_cast<std::uint32_t>(random() % largest);
            std::vector<std::uint32_t> tree(largest + 1), merged = ranks, spare(n);
            const std::int64_t byTree = duostat::CountInversionsOfFewRanks(ranks.data(), tree.data(), n, largest);
            EXPECT_EQ(byTree, duostat::CountInversions(merged.data(), spare.data(), n))
                << "n " << n << " ranks up to " << largest;
        }
    }
}

}  // namespace
