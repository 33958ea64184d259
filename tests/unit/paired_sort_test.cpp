// The paired quicksort and the ranking with midranks. Where keys compare
// equal or unordered (NaN) the sort's exact tests decide where each element
// ends, so those cases are checked element by element.
#include <algorithm>
#include <random>
#include <vector>

#include "guarded_memory.h"
#include "numeric/paired_sort.h"
#include "test_support.h"

namespace {

using namespace duostat_test;

std::vector<double> Positions(int count) {
    std::vector<double> values(count);
    for (int i = 0; i < count; ++i) values[i] = i;
    return values;
}

// Sorted ascending, and each companion names the entry position of the key
// beside it, every position exactly once.
void ExpectSortedPermutation(const std::vector<double>& original, const std::vector<double>& keys,
                             const std::vector<double>& companion) {
    const int count = static_cast<int>(original.size());
    std::vector<bool> seen(count, false);
    for (int k = 0; k < count; ++k) {
        if (k > 0) ASSERT_LE(keys[k - 1], keys[k]) << "at " << k;
        const int from = static_cast<int>(companion[k]);
        ASSERT_TRUE(from >= 0 && from < count && companion[k] == from && !seen[from]) << "at " << k;
        seen[from] = true;
        ASSERT_TRUE(SameBits(keys[k], original[from])) << "at " << k;
    }
}

TEST(SortPaired, SortsAndKeepsEachKeyWithItsCompanion) {
    std::mt19937_64 random(2024);
    using Fill = double (*)(std::mt19937_64&, int, int);
    const struct {
        const char* what;
        Fill fill;
    } patterns[] = {
        {"uniform", [](std::mt19937_64& r, int, int) { return std::uniform_real_distribution<double>(-1e6, 1e6)(r); }},
        {"five distinct",
         [](std::mt19937_64& r, int, int) { return double(std::uniform_int_distribution<int>(0, 4)(r)); }},
        {"ascending", [](std::mt19937_64&, int i, int) { return double(i); }},
        {"descending", [](std::mt19937_64&, int i, int n) { return double(n - i); }},
        {"organ pipe", [](std::mt19937_64&, int i, int n) { return double(std::min(i, n - 1 - i)); }},
        {"all equal", [](std::mt19937_64&, int, int) { return -0.5; }},
        {"signed zeros", [](std::mt19937_64& r, int, int) { return (r() & 1) ? 0.0 : -0.0; }},
    };
    for (const auto& pattern : patterns) {
        for (int count : {2, 3, 7, 8, 9, 10, 16, 17, 100, 1000, 65537}) {
            SCOPED_TRACE(::testing::Message() << pattern.what << ", " << count << " keys");
            std::vector<double> keys(count);
            for (int i = 0; i < count; ++i) keys[i] = pattern.fill(random, i, count);
            const std::vector<double> original = keys;
            std::vector<double> companion = Positions(count);
            duostat::SortPaired(keys.data(), companion.data(), count);
            ExpectSortedPermutation(original, keys, companion);
        }
    }
}

struct OrderCase {
    const char* what;
    std::vector<double> keys;
    std::vector<double> sortedKeys;
    std::vector<double> companions;  // entry positions, in the order the sort leaves them
};

TEST(SortPaired, EqualAndNaNKeysEndWhereTheTestsLeaveThem) {
    const OrderCase cases[] = {
        {"seven equal: insertion keeps entry order",
         std::vector<double>(7, 2.5),
         std::vector<double>(7, 2.5),
         {0, 1, 2, 3, 4, 5, 6}},
        {"seven keys: insertion is stable", {2, 1, 2, 1, 2, 1, 2}, {1, 1, 1, 2, 2, 2, 2}, {1, 3, 5, 0, 2, 4, 6}},
        {"eight equal: one partition",
         std::vector<double>(8, 2.5),
         std::vector<double>(8, 2.5),
         {0, 5, 6, 3, 4, 1, 2, 7}},
        {"nine equal", std::vector<double>(9, 2.5), std::vector<double>(9, 2.5), {0, 5, 7, 6, 4, 1, 3, 2, 8}},
        {"NaN among five", {3, 1, NaN, 2, 0}, {0, NaN, 1, 2, 3}, {4, 2, 1, 3, 0}},
        {"NaN first of four", {NaN, 3, 1, 2}, {1, 2, 3, NaN}, {2, 3, 1, 0}},
        // Eight keys, worked through the partition by hand. A scan stops on a
        // NaN, which is then exchanged like any key that is not on its side.
        {"NaN met by the upward scan",
         {5, NaN, 3, 7, 1, 6, 2, 4},
         {1, 2, 3, 4, 5, NaN, 6, 7},
         {4, 6, 2, 7, 0, 1, 5, 3}},
        {"NaN met by the downward scan",
         {5, 3, 7, 1, 6, 2, NaN, 4},
         {NaN, 1, 2, 3, 4, 5, 6, 7},
         {6, 3, 5, 1, 7, 0, 4, 2}},
        // A NaN last key stays there through the median of three and is then
        // moved down by insertion past every key of its part.
        {"NaN as last of eight", {3, 5, 8, 2, 6, 1, 4, NaN}, {1, 2, 3, NaN, 4, 5, 6, 8}, {5, 3, 0, 7, 6, 1, 4, 2}},
        // A NaN first key is never exchanged by the median of three; the pivot
        // 1 then splits off a part of one element.
        {"NaN as first of eight", {NaN, 3, 7, 1, 6, 2, 5, 4}, {NaN, 1, 2, 3, 4, 5, 6, 7}, {0, 3, 5, 1, 7, 6, 4, 2}},
        // Worked through by hand: the middle 3 goes to index 1, the last key (2)
        // is below the first (3) and changes place with it before it is
        // compared with the one at index 1, so the pivot is entry 3, and the
        // part 5 .. 7 of three 3s keeps the order 1, 2, 0.
        {"median of three: last against first, then against second",
         {3, 3, 3, 3, 2, 2, 3, 2},
         {2, 2, 2, 3, 3, 3, 3, 3},
         {7, 4, 5, 6, 3, 1, 2, 0}},
        // Worked through by hand: the first partition (pivot 1, entry 9) ends
        // with j = 1 and i = 3. The 1 of entry 2 left at index 2 between them
        // stays there, and the right part 3 .. 9 is seven keys, finished by
        // (stable) insertion; from index 2 on it would be eight, partitioned.
        {"right part starts where the upward scan stopped",
         {1, 3, 1, 2, 2, 2, 2, 2, 3, 1},
         {1, 1, 1, 2, 2, 2, 2, 2, 3, 3},
         {0, 9, 2, 3, 5, 6, 7, 4, 1, 8}},
        // The same when the left part is the longer one, worked through by
        // hand: the first partition (pivot 2, entry 0) ends with j = 8 and
        // i = 10, pushes 0 .. 7 and finishes 10 .. 16 by insertion; the 2 of
        // entry 9 stays at index 9.
        {"right part, worked on next, starts at the upward scan's stop",
         {2, 2, 2, 1, 2, 2, 2, 2, 1, 2, 2, 1, 2, 2, 2, 2, 2},
         {1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2},
         {8, 3, 11, 15, 10, 14, 13, 12, 0, 9, 1, 7, 6, 5, 4, 2, 16}},
    };
    for (const OrderCase& c : cases) {
        SCOPED_TRACE(c.what);
        const int count = static_cast<int>(c.keys.size());
        std::vector<double> keys = c.keys;
        std::vector<double> companion = Positions(count);
        duostat::SortPaired(keys.data(), companion.data(), count);
        for (int k = 0; k < count; ++k) {
            EXPECT_TRUE(SameBits(keys[k], c.sortedKeys[k])) << "key at " << k;
            EXPECT_EQ(companion[k], c.companions[k]) << "companion at " << k;
        }
    }
}

// NaN keys spread over a range that fills a page between two pages that
// fault: the scans never leave the range, the sort ends, and every key
// still sits beside its own companion.
TEST(SortPaired, NaNKeysStayInsideTheRange) {
    constexpr int count = static_cast<int>(GUARDED_PAGE_DOUBLES);
    std::mt19937_64 random(7);
    std::uniform_int_distribution<int> pick(0, 9);
    for (int round = 0; round < 20; ++round) {
        GuardedPage keyPage, companionPage;
        ASSERT_NE(keyPage.region, nullptr);
        ASSERT_NE(companionPage.region, nullptr);
        std::vector<double> original(count);
        for (int i = 0; i < count; ++i) {
            const int p = pick(random);
            original[i] = p < 3 ? NaN : p;
            keyPage.values[i] = original[i];
            companionPage.values[i] = i;
        }
        duostat::SortPaired(keyPage.values, companionPage.values, count);
        std::vector<bool> seen(count, false);
        for (int k = 0; k < count; ++k) {
            const int from = static_cast<int>(companionPage.values[k]);
            ASSERT_TRUE(from >= 0 && from < count && !seen[from]) << "round " << round << " at " << k;
            seen[from] = true;
            ASSERT_TRUE(SameBits(keyPage.values[k], original[from])) << "round " << round << " at " << k;
        }
    }
}

TEST(SortPaired, ZeroOrOneElementChangesNothing) {
    GuardedPage page;
    ASSERT_NE(page.region, nullptr);
    // Nothing is touched for zero or fewer elements.
    double* nowhere = const_cast<double*>(page.Inaccessible());
    duostat::SortPaired(nowhere, nowhere, 0);
    duostat::SortPaired(nowhere, nowhere, -5);
    // One element on a read-only page: a write would fault.
    page.values[0] = NaN;
    page.values[1] = 4.0;
    page.Freeze();
    duostat::SortPaired(page.values, page.values + 1, 1);
    EXPECT_TRUE(std::isnan(page.values[0]));
    EXPECT_EQ(page.values[1], 4.0);
}

struct RankCase {
    const char* what;
    std::vector<double> sorted;
    std::vector<double> ranks;
    double tieSum;
};

TEST(RankWithTies, MidranksAndTieSum) {
    const RankCase cases[] = {
        {"no ties", {1, 2, 3, 4, 5}, {1, 2, 3, 4, 5}, 0},
        {"pair and triple", {1, 1, 2, 3, 3, 3}, {1.5, 1.5, 3, 5, 5, 5}, 30},
        {"one run", {5, 5, 5, 5}, {2.5, 2.5, 2.5, 2.5}, 60},
        {"run at the end", {1, 2, 2}, {1, 2.5, 2.5}, 6},
        {"run at the start, last ranked after the loop", {1, 1, 2}, {1.5, 1.5, 3}, 6},
        {"run of seven in the middle", {1, 2, 3, 4, 4, 4, 4, 4, 4, 4, 5}, {1, 2, 3, 7, 7, 7, 7, 7, 7, 7, 11}, 336},
        {"signed zeros are equal", {0.0, -0.0, 1}, {1.5, 1.5, 3}, 6},
        {"NaN equals nothing", {1, NaN, NaN, 2}, {1, 2, 3, 4}, 0},
        {"infinities tie", {-Inf, -Inf, 0, Inf, Inf, Inf}, {1.5, 1.5, 3, 5, 5, 5}, 30},
        {"one element", {-7.25}, {1}, 0},
    };
    for (const RankCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<double> keys = c.sorted;
        double tieSum = -1.0;
        duostat::RankWithTies(keys.data(), tieSum, static_cast<int>(keys.size()));
        for (std::size_t k = 0; k < keys.size(); ++k) EXPECT_TRUE(SameBits(keys[k], c.ranks[k])) << "at " << k;
        EXPECT_TRUE(SameBits(tieSum, c.tieSum));
    }
}

TEST(RankWithTies, NoElementsWritesOnlyTheTieSum) {
    GuardedPage page;
    ASSERT_NE(page.region, nullptr);
    double* nowhere = const_cast<double*>(page.Inaccessible());
    for (int count : {0, -1, -2147483647 - 1}) {
        double tieSum = 99.0;
        duostat::RankWithTies(nowhere, tieSum, count);
        EXPECT_TRUE(SameBits(tieSum, 0.0)) << count;
    }
}

}  // namespace
