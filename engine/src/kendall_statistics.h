// The engine's own Kendall statistics (engine outputs 100 to 102), the ones
// users compare with scipy's kendalltau and R's cor.test: the normal score
// of S with the tie-corrected variance, its two-sided probability, and the
// exact permutation probability of S for small windows without ties. They
// are not library outputs; each is a function of the library's pair counts
// and of the tie runs of the two series, so that every engine path that has
// the counts and the runs gets the same bits.
//
// They are defined for windows of finite values. A window holding a NaN or
// an infinity gives NaN for all three: the library counts such pairs by its
// own rule (untied and of opposite order), which is no ordering, so neither
// ties nor a permutation distribution exist for it. So does a window of
// FULL_SORT_LIMIT (2^28) values or more.
#ifndef DUOSTAT_ENGINE_KENDALL_STATISTICS_H
#define DUOSTAT_ENGINE_KENDALL_STATISTICS_H

#include <cstdint>

#include "engine_seam.h"

namespace duostat_engine {

// An unsigned integer of 128 bits as two 64-bit halves (32-bit targets and
// MSVC have no 128-bit type): the tie sums of the longest windows.
struct Wide {
    std::uint64_t low;
    std::uint64_t high;
};

inline bool operator==(const Wide& a, const Wide& b) { return a.low == b.low && a.high == b.high; }

// The exact product of two 64-bit integers, by 32-bit halves.
Wide MultiplyWide(std::uint64_t a, std::uint64_t b);

// The tie runs of one series: for each run of t >= 2 equal values,
//   pairs += t (t - 1) / 2, the pairs tied in the series;
//   spread += t (t - 1) (2t + 5), first += t (t - 1), second +=
//   t (t - 1) (t - 2), the sums of the tie-corrected variance.
// All exact integers for any window of fewer than 2^31 values: first is
// below n^2 < 2^62, second and spread below 2n^3 < 2^94. A rolling run forms
// them from TieSums kept as the window slides (RunsFromSums).
struct TieRuns {
    std::int64_t pairs;
    Wide spread;
    std::uint64_t first;
    Wide second;
};

constexpr TieRuns NO_TIES = {0, {0, 0}, 0, {0, 0}};

// Adds one run of `length` equal values (runs of one value add nothing).
void AddTieRun(TieRuns& runs, std::int64_t length);

// The tie runs of x[0 .. n - 1] and of y[0 .. n - 1] (IEEE equality: -0
// equals +0), each array sorted ascending in place by the library's
// SortPaired, the other carried along. Neither may hold a NaN, and n must
// be below FULL_SORT_LIMIT.
// Below this many values the library's SortPaired always sorts fully (its
// fixed stack of pending ranges can fill only from 2^28 values on).
constexpr std::int64_t FULL_SORT_LIMIT = std::int64_t{1} << 28;
void TieRunsOf(double* x, double* y, std::int32_t n, TieRuns& xRuns, TieRuns& yRuns);

// The tie runs' sums of one series kept as exact integers while values
// join and leave its runs (a rolling window's): a value that joins a run of
// c equal values (c = 0: none) makes it one of c + 1, which adds
//   (c + 1) c - c (c - 1) = 2c                    to first,
//   (c + 1) c (c - 1) - c (c - 1) (c - 2) = 3c (c - 1)    to second,
//   (c + 1) c (2c + 7) - c (c - 1) (2c + 5) = 6c (c + 2)  to spread,
// and a value that leaves a run, c equal values staying, takes as much
// away. The sums are kept modulo 2^64 (unsigned), which is exact for any
// window whose true sums are below 2^64 and harmless for the others: only
// sums that RunsFromSums accepts are used. `first` is below n^2 < 2^56
// for every window shorter than FULL_SORT_LIMIT, so it is always exact.
struct TieSums {
    std::uint64_t first;
    std::uint64_t second;
    std::uint64_t spread;
};

inline void JoinRun(TieSums& sums, std::int64_t equal) {
    const std::uint64_t c = static_cast<std::uint64_t>(equal);
    sums.first += 2 * c;
    sums.second += 3 * c * (c - 1);
    sums.spread += 6 * c * (c + 2);
}

inline void LeaveRun(TieSums& sums, std::int64_t equal) {
    const std::uint64_t c = static_cast<std::uint64_t>(equal);
    sums.first -= 2 * c;
    sums.second -= 3 * c * (c - 1);
    sums.spread -= 6 * c * (c + 2);
}

// The largest window whose sums are all below 2^64 whatever its ties:
// every sum is at most n (n - 1) (2n + 5), its value with all n equal.
constexpr std::int64_t TIE_SUMS_ALWAYS_EXACT_WINDOW = 2097151;

// The TieRuns of a window of n values whose sums are `sums`, when the true
// sums are below 2^64 (so that the sums kept modulo 2^64 are they); false
// otherwise (and for n >= FULL_SORT_LIMIT). The bound is checked on first
// alone, which is always exact: second <= spread <= (2n + 5) first, as
// every run of t <= n adds t (t - 1) (2t + 5) <= (2n + 5) t (t - 1).
bool RunsFromSums(const TieSums& sums, std::int64_t n, TieRuns& runs);

// The variance of S = concordant - discordant pairs over n >= 2 pairs under
// no association, with ties in both series (Kendall's formula, the one
// scipy and R use for tau-b):
//   (v0 - (vx + vy)) / 18 + v1 / (2 n (n - 1)) + v2 / (9 n (n - 1) (n - 2))
// with v0 = n (n - 1) (2n + 5), vx and vy the two runs' `spread`,
// v1 = first_x first_y and v2 = second_x second_y (the last term 0 for
// n = 2). Over the common denominator 18 n (n - 1) (n - 2) (18 n (n - 1)
// for n = 2) the numerator is an integer of at most 180 bits: both are
// formed exactly, in 32-bit limbs, and their quotient is rounded once to
// the nearest double (ties to even). 0 when the exact variance is 0 (a
// series without spread). Symmetric in the two series.
double TieCorrectedVariance(std::int64_t n, const TieRuns& x, const TieRuns& y);

// The same by the limbs alone, for every window; TieCorrectedVariance
// takes 64-bit machine words instead for windows of 3 to 621 values with a
// variance of 1 or more (every sum then fits them), and one division of
// doubles where numerator and denominator are below 2^53, with the same
// result.
double TieCorrectedVarianceInLimbs(std::int64_t n, const TieRuns& x, const TieRuns& y);

// erfc(|z| / sqrt(2)), the two-sided normal probability of a score z, with
// IEEE + - * / and the library's Exp only, so the same bits on every target
// (not the C runtime's erfc, whose bits differ between targets). For
// |z| < 1 it is 1 minus the series of erf, sqrt(2/pi) e^(-z^2/2)
// sum z^(2k+1) / (2k+1)!!, whose terms are all positive (at most 17 of
// them); from 1 on, the normal density times Laplace's continued fraction
// for the Mills ratio, 1 / (z + 1/(z + 2/(z + 3/(z + ...)))), evaluated
// from depth 20 + 450 / z^2 upward. e^(-z^2/2) takes z^2 as an exact sum of
// two doubles. Relative error against the exact function of the double z
// (measured on 40,000 arguments against mpmath, probabilities down to
// 1e-308): below 1.5e-15 for |z| < 1, below 5.5e-16 beyond. 0 from
// |z| = 40 on (the exact value is below the smallest double); NaN for NaN.
double NormalTwoSidedProbability(double z);

// Windows below this size without ties have an exact probability.
constexpr std::int64_t EXACT_PROBABILITY_MAX_WINDOW = 49;

// The exact two-sided permutation probability of a window of n pairs
// (2 <= n <= EXACT_PROBABILITY_MAX_WINDOW) without ties whose S is
// `concordance`, as R's cor.test computes it: with T = (S + P) / 2 the
// concordant pairs of the P = n (n - 1) / 2, p = min(1, 2 F(min(T, P - T)))
// where F(k) is the probability that a uniformly random permutation of n
// values has at most k inversions (T has that distribution, symmetric
// about P / 2). R forms the upper tail as 1 - F(T - 1); by the symmetry
// this is the lower tail F(P - T), added here from its own small terms so
// that tiny probabilities keep their digits. F comes from the distribution
// of inversions, p_m(k) = (1/m) sum_{j=0}^{min(k, m-1)} p_(m-1)(k - j),
// each sum of positive terms in ascending order, kept in a table built on
// first use. Relative error below 1e-15 (8.8e-16 at most on 46,000 windows
// of 6 to 49 pairs against exact rational values); the same bits on every
// target.
double ExactKendallProbability(std::int64_t n, std::int64_t concordance);

// The exact one-sided probabilities of the same distribution, for
// 2 <= n <= DUOSTAT_KENDALL_EXACT_MAX_PAIRS: P(S' >= S) when `greater`,
// P(S' <= S) otherwise. A tail beyond the table's half is 1 minus the
// other one (at least 1/2 then, so still to a few ulp).
double ExactOneSidedProbability(std::int64_t n, std::int64_t concordance, bool greater);

// The statistic `output` (DUOSTAT_ENGINE_KENDALL_TIE_SCORE, _TIE_P,
// _EXACT_P or _P_VALUE) of a finite window of n >= 2 pairs with the
// library's pair counts and the two series' tie runs: z = S /
// sqrt(TieCorrectedVariance) with S = counts.concordance, its
// NormalTwoSidedProbability, the exact probability (NaN unless n <=
// EXACT_PROBABILITY_MAX_WINDOW and neither series has a tie), or the p-value
// a user reads (the exact one where it exists, else the normal one). z and
// its probabilities are NaN when a series has no spread (no untied pair).
// Every NaN is the library's one. Symmetric in the two series.
double KendallStatistic(std::int32_t output, const duostat::PairCounts& counts, std::int64_t n, const TieRuns& x,
                        const TieRuns& y);

// The statistic whose value `output` takes for a window of n pairs with
// these tie runs: for the p-value a user reads the exact probability
// (DUOSTAT_ENGINE_KENDALL_EXACT_P) where it exists, else the tie-corrected
// one (_TIE_P); every other output is its own.
std::int32_t KendallStatisticBasis(std::int32_t output, std::int64_t n, const TieRuns& x, const TieRuns& y);

// The tie-corrected score z (DUOSTAT_ENGINE_KENDALL_TIE_SCORE's value) and
// the two-sided probability of a score as _TIE_P takes it (the library's
// NaN for a NaN score): KendallStatistic's own steps, so that a caller
// that wants several statistics of one window forms z and its probability
// once, with the same bits.
double TieCorrectedScore(const duostat::PairCounts& counts, std::int64_t n, const TieRuns& x, const TieRuns& y);
double TieCorrectedProbability(double score);

// True when `output` is one of the engine's Kendall statistics.
bool IsKendallStatistic(std::int32_t output);

}  // namespace duostat_engine

#endif  // DUOSTAT_ENGINE_KENDALL_STATISTICS_H
