// The three sums that Spearman takes from the ranks of a window: the tie
// correction sum of each series and the sum D of squared rank differences.
// Each routine below starts from the window copied into two scratch arrays
// of n doubles (the x window in the first, the y window in the second, pair
// by pair) and may leave anything in them.
//
// RankSumsBySorting is the definition: sort the pairs by x, rank, sort by y,
// rank, then add the squared differences in the order the second sort
// leaves. The faster routines give the same bits for every window they
// accept, because without a NaN the ranks depend only on the values:
//  - the sort then puts the values in ascending order, and a run of equal
//    values (IEEE equality: -0 equals +0, an infinity equals itself) gets
//    its midrank wherever the sort put each member, so every pair ends with
//    the ranks of its own two values;
//  - a midrank is a half-integer, each squared difference a multiple of 1/4
//    below n^2, D is at most n (n^2 - 1) / 3: while that stays below 2^51
//    every partial sum is exact, so D is the same in any order; the tie sums
//    are integers below n^3 < 2^53, exact in any order as well.
// With a NaN the sort's tests decide where each NaN ends and so every rank;
// such windows, and windows beyond RANK_SUMS_EXACT_MAX_WINDOW, keep the
// sorting path.
#ifndef DUOSTAT_MEASURES_SPEARMAN_RANKS_H
#define DUOSTAT_MEASURES_SPEARMAN_RANKS_H

#include <cstdint>

namespace duostat {

struct RankSums {
    double xTieSum;         // sum of t^3 - t over the runs of t equal x values
    double yTieSum;         // the same for y
    double squaredDiffSum;  // D
};

// The largest window for which n (n^2 - 1) / 3 < 2^51, so that D is exact in
// any order of addition.
constexpr std::int32_t RANK_SUMS_EXACT_MAX_WINDOW = 189038;
constexpr std::int64_t LargestSquaredRankDiffSum(std::int64_t n) { return n * (n * n - 1) / 3; }
static_assert(LargestSquaredRankDiffSum(RANK_SUMS_EXACT_MAX_WINDOW) < (std::int64_t{1} << 51) &&
                  LargestSquaredRankDiffSum(RANK_SUMS_EXACT_MAX_WINDOW + 1) >= (std::int64_t{1} << 51),
              "the largest window whose D is exact in any order");

// Windows up to this size are ranked by counting (the pair loop is the
// faster), longer ones by the radix sort. Measured with the benchmark.
constexpr std::int32_t RANK_COUNTING_MAX_WINDOW = 112;

// The definition, for any window (NaN included): SortPaired and RankWithTies
// on x, then on y, then D in index order. Leaves the ranks in the arrays.
RankSums RankSumsBySorting(double* xScratch, double* yScratch, std::int32_t n);

// For windows without NaN of at most RANK_SUMS_EXACT_MAX_WINDOW values:
// each rank from the number of smaller and of equal values, n^2 comparisons
// per series, branch-free. Only reads the arrays.
RankSums RankSumsByCounting(const double* xScratch, const double* yScratch, std::int32_t n);

// For windows without NaN of at most RANK_SUMS_EXACT_MAX_WINDOW values: the
// values turned into order-preserving 64-bit keys in place (-0 and +0 one
// key), the pairs sorted by an in-place most-significant-digit radix sort by
// x, x replaced by twice its rank, sorted by y, and D formed in integers.
// Uses no memory beyond the two arrays and a bounded stack.
RankSums RankSumsByRadixSort(double* xScratch, double* yScratch, std::int32_t n);

// True when a value of values[0 .. n - 1] is a NaN.
bool HoldsNaN(const double* values, std::int32_t n);

// The sums as Spearman forms them: the fastest routine that applies to the
// window's size and values; every choice gives the same bits.
RankSums ComputeRankSums(double* xScratch, double* yScratch, std::int32_t n);

}  // namespace duostat

#endif  // DUOSTAT_MEASURES_SPEARMAN_RANKS_H
