// The three sums that Spearman takes from the ranks of a window: the tie
// correction sum of each series and the sum D of squared rank differences.
// The sorting works on the window copied into two scratch arrays of n
// doubles; the faster routines read the window where it lies.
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

#include <cstddef>
#include <cstdint>

#include "measures/window.h"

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

// Windows up to this size are ranked by counting, longer ones by buckets.
// Timed as Kendall's thresholds are (kendall_counts.h), with
// --benchmark_filter='^Spearman(Counting|Buckets)/' (SpearmanBuckets over
// SpearmanCounting, normal and ties sliding, then normal and ties
// rotating): at 64 values 1.45 0.79, 1.65 0.85; at 80 1.18 0.68, 1.27 0.74;
// at 96 0.96 0.60, 1.08 0.59; at 112 0.85 0.55, 0.86 0.56. On normal data
// counting is the faster up to about 96 values (112 rotating), with ties
// the buckets from about 64 on; other runs put the normal crossover between 80
// and 96. 80 values keeps counting where it wins most and gives the
// buckets the windows with ties from there on.
constexpr std::int32_t RANK_COUNTING_MAX_WINDOW = 80;

// The definition, for any window (NaN included): SortPaired and RankWithTies
// on x, then on y, then D in index order, on the window copied into the two
// scratch arrays of n doubles (x's first). Leaves the ranks in the arrays.
RankSums RankSumsBySorting(double* xScratch, double* yScratch, std::int32_t n);

// For windows without NaN of at most RANK_SUMS_EXACT_MAX_WINDOW values:
// each rank from the number of smaller and of equal values, n^2 comparisons
// per series, branch-free, and n^2 more for a series with ties. Reads the
// window in place; keeps twice the ranks in the scratch arrays, as 32-bit
// integers.
RankSums RankSumsByCounting(const Window& w, double* xScratch, double* yScratch);

// For windows without NaN of at most RANK_SUMS_EXACT_MAX_WINDOW values: the
// window's indices distributed into buckets by value, level by level, each
// value's rank counted within its bucket, x's twice ranks kept by index and
// D added up exactly. Reads the window in place; uses the two scratch
// arrays of n doubles (as 32-bit words) and about 5 KB of stack (1 KB of
// counts for each of four levels below the top).
RankSums RankSumsByBuckets(const Window& w, double* xScratch, double* yScratch);

// True when a value of values[0 .. n - 1] is a NaN.
bool HoldsNaN(const double* values, std::int32_t n);

// The lowest address of a series of n values that starts at base and steps
// by step (+1 or -1): the n values lie at [LowestOf(...), ... + n).
inline const double* LowestOf(const double* base, std::ptrdiff_t step, std::int32_t n) {
    return step > 0 ? base : base - (n - 1);
}

// What Spearman returns for the clamped `output` (0 .. 5) of a window of n
// pairs with these rank sums, before its NaN is made the library's one
// (SameNaN): rs, its Fisher transform, its Student-t significance, D, E and
// z. Whole-series code that forms the sums exactly gets the export's bits.
double SpearmanFromRankSums(const RankSums& sums, std::int32_t n, int output);

// The log-gamma terms of the significance's incomplete beta for windows of
// n pairs, LogBetaReciprocal(df / 2, 1/2) with df = n - 2: they depend on n
// alone, so code that writes many windows of one size forms them once.
double SpearmanSignificanceTerm(std::int32_t n);

// SpearmanFromRankSums given significanceTerm = SpearmanSignificanceTerm(n)
// (read by the significance only): the same bits for every output.
double SpearmanFromRankSums(const RankSums& sums, std::int32_t n, int output, double significanceTerm);

// The sums as Spearman forms them, with its two scratch arrays of n doubles:
// the fastest routine that applies to the window's size and values; every
// choice gives the same bits.
RankSums ComputeRankSums(const Window& w, double* xScratch, double* yScratch);

}  // namespace duostat

#endif  // DUOSTAT_MEASURES_SPEARMAN_RANKS_H
