// The O(n log n) counts for long windows against the direct pair loop: both
// ways (merge sorts, radix sorts), each called directly at every size, give
// the same three counts for every finite window, hence the same bits in
// every output, and the direct loop counts whenever the scratch memory
// cannot be had.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include "duostat.h"
#include "measures/kendall_counts.h"
#include "measures/kendall_merge_count.h"
#include "measures/window.h"
#include "kendall_support.h"
#include "test_support.h"

namespace {

using duostat::PairCounts;
using duostat::ScratchAllocator;
using duostat::Window;
using namespace duostat_test;

// Allocators that record what they were asked, through their context.
struct Requests {
    int allocations = 0;
    int releases = 0;
    std::size_t bytes = 0;
    bool refuse = false;
};

void* RecordingAllocate(std::size_t bytes, void* context) {
    Requests& r = *static_cast<Requests*>(context);
    ++r.allocations;
    r.bytes = bytes;
    return r.refuse ? nullptr : ::operator new(bytes);
}

void RecordingRelease(void* block, void* context) {
    ++static_cast<Requests*>(context)->releases;
    ::operator delete(block);
}

ScratchAllocator Recording(Requests& requests) { return {RecordingAllocate, RecordingRelease, &requests}; }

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
// merges, around the crossover from the direct loop and around the one from
// merge sorts to radix sorts, with powers of two (whole groups of runs) and
// their neighbours.
std::vector<int> Sizes() {
    std::vector<int> sizes;
    for (int n = 2; n <= 70; ++n) sizes.push_back(n);
    for (int n = duostat::MERGE_COUNT_MIN_WINDOW - 40; n <= duostat::MERGE_COUNT_MIN_WINDOW + 40; ++n)
        sizes.push_back(n);
    for (int n = duostat::RADIX_MIN_WINDOW - 4; n <= duostat::RADIX_MIN_WINDOW + 4; ++n) sizes.push_back(n);
    for (int n : {255, 256, 257, 511, 512, 513, 1000, 2047, 2048, 2049, 3333, 4096, 4097}) sizes.push_back(n);
    return sizes;
}

// Both ways of counting by sorting, whatever the window's size.
struct SortedWay {
    const char* name;
    bool (*count)(const Window&, const ScratchAllocator&, PairCounts&);
};
const SortedWay SORTED_WAYS[] = {
    {"merge sorts", duostat::CountPairsByMergeSorts},
    {"radix sorts", duostat::CountPairsByRadixSorts},
    {"as Kendall chooses", duostat::CountPairsByMerging},
};

TEST(KendallMergeCount, SameCountsAndBitsAsTheDirectLoop) {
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
            const PairCounts direct = duostat::CountPairsDirect(w);
            for (const SortedWay& way : SORTED_WAYS) {
                PairCounts sorted = {-1, -1, -1};
                ASSERT_TRUE(way.count(w, duostat::HeapScratch(), sorted)) << way.name;
                EXPECT_TRUE(SameCounts(sorted, direct)) << way.name;
            }
            for (int output = 0; output <= 3 && n >= 6; ++output) {  // below 6 values, the guard
                const double exported = Kendall(x.data(), flags & 1, y.data(), flags & 2, n, 0, n, output);
                EXPECT_TRUE(SameBits(exported, duostat::KendallFromCounts(direct, n, output))) << "output " << output;
            }
        }
    }
}

// Beyond the sizes the direct loop can check in a test, and beyond 65,536
// values (more pairs than 32 bits count), the two ways agree.
TEST(KendallMergeCount, BothWaysAgreeOnLongWindows) {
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
        PairCounts merged = {-1, -1, -1}, radix = {-2, -2, -2};
        ASSERT_TRUE(duostat::CountPairsByMergeSorts(w, duostat::HeapScratch(), merged));
        ASSERT_TRUE(duostat::CountPairsByRadixSorts(w, duostat::HeapScratch(), radix));
        EXPECT_TRUE(SameCounts(radix, merged)) << "kind " << kind;
    }
}

// Long windows holding a NaN or an infinity take the direct loop, whose
// rules for them differ from any ordering.
TEST(KendallMergeCount, NonFiniteWindowsAreCountedDirectly) {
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
        Requests requests;
        EXPECT_TRUE(SameCounts(duostat::CountPairs(w, Recording(requests)), general));
        EXPECT_EQ(requests.allocations, 0);
        EXPECT_TRUE(SameBits(Kendall(x.data(), 1, y.data(), 1, n, 0, n, Coefficient),
                             duostat::KendallFromCounts(general, n, Coefficient)));
    }
}

TEST(KendallMergeCount, TakesOneBlockAndReleasesIt) {
    for (int n : {duostat::MERGE_COUNT_MIN_WINDOW, duostat::RADIX_MIN_WINDOW}) {
        std::vector<double> x(n), y(n);
        for (int k = 0; k < n; ++k) {
            x[k] = (k * 13) % 17;
            y[k] = (k * 5) % 9;
        }
        const Window w = WindowOf(x, true, y, false);
        Requests requests;
        EXPECT_TRUE(SameCounts(duostat::CountPairs(w, Recording(requests)), duostat::CountPairsDirect(w)));
        EXPECT_EQ(requests.allocations, 1);
        EXPECT_EQ(requests.releases, 1);
        EXPECT_EQ(requests.bytes, 32u * n);
        for (const SortedWay& way : SORTED_WAYS) {
            Requests own;
            PairCounts counts;
            EXPECT_TRUE(way.count(w, Recording(own), counts));
            EXPECT_EQ(own.allocations, 1) << way.name;
            EXPECT_EQ(own.releases, 1) << way.name;
            EXPECT_EQ(own.bytes, 32u * n) << way.name;
        }
    }
    const int n = duostat::MERGE_COUNT_MIN_WINDOW + 1;
    std::vector<double> x(n), y(n);
    for (int k = 0; k < n; ++k) {
        x[k] = (k * 13) % 17;
        y[k] = (k * 5) % 9;
    }

    // Shorter windows are counted directly, without memory.
    const std::vector<double> xShorter(x.begin(), x.end() - 2), yShorter(y.begin(), y.end() - 2);
    const Window shorter = WindowOf(xShorter, true, yShorter, true);
    Requests none;
    duostat::CountPairs(shorter, Recording(none));
    EXPECT_EQ(none.allocations, 0);
}

// Without its memory the long-window count reports failure and touches
// nothing, and the counts come from the direct loop, unchanged.
TEST(KendallMergeCount, FallsBackToTheDirectLoopWithoutMemory) {
    const int n = 1000;
    std::vector<double> x(n), y(n);
    std::mt19937_64 random(5);
    for (int k = 0; k < n; ++k) {
        x[k] = Draw(random, SMALL_INTEGERS);
        y[k] = x[k] + Draw(random, CONTINUOUS);
    }
    const Window w = WindowOf(x, false, y, true);
    Requests refused;
    refused.refuse = true;
    for (const SortedWay& way : SORTED_WAYS) {
        PairCounts untouched = {7, 8, 9};
        EXPECT_FALSE(way.count(w, Recording(refused), untouched)) << way.name;
        EXPECT_TRUE(SameCounts(untouched, {7, 8, 9})) << way.name;
    }
    EXPECT_EQ(refused.allocations, 3);
    EXPECT_EQ(refused.releases, 0);

    EXPECT_TRUE(SameCounts(duostat::CountPairs(w, Recording(refused)), duostat::CountPairsDirect(w)));
    EXPECT_EQ(refused.allocations, 4);
    EXPECT_EQ(refused.releases, 0);
}

}  // namespace
