// Kendall's tie-corrected normal score, its two-sided probability and the
// exact permutation probability, from the pair counts and the tie runs.

#include "kendall_statistics.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "duostat_engine.h"
#include "engine_seam.h"
#include "window_value.h"

namespace duostat_engine {

void AddTieRun(TieRuns& runs, std::int64_t length) {
    if (length < 2) return;
    const double t = static_cast<double>(static_cast<std::int32_t>(length));
    runs.pairs += length * (length - 1) / 2;
    runs.spread += (t * (t - 1.0)) * (2.0 * t + 5.0);
    runs.first += t * (t - 1.0);
    runs.second += (t * (t - 1.0)) * (t - 2.0);
}

namespace {

// The tie runs of ascending values.
TieRuns RunsOfSorted(const double* values, std::int32_t n) {
    TieRuns runs = NO_TIES;
    std::int32_t start = 0;
    for (std::int32_t k = 1; k <= n; ++k) {
        if (k == n || values[k] != values[start]) {
            AddTieRun(runs, k - start);
            start = k;
        }
    }
    return runs;
}

}  // namespace

void TieRunsOf(double* x, double* y, std::int32_t n, TieRuns& xRuns, TieRuns& yRuns) {
    duostat::SortPaired(x, y, n);
    xRuns = RunsOfSorted(x, n);
    duostat::SortPaired(y, x, n);
    yRuns = RunsOfSorted(y, n);
}

bool RunsFromSums(const TieSums& sums, std::int64_t n, TieRuns& runs) {
    constexpr std::uint64_t EXACT = std::uint64_t{1} << 53;
    if (n >= FULL_SORT_LIMIT) return false;
    if (n > TIE_SUMS_ALWAYS_EXACT_WINDOW && sums.first > EXACT / static_cast<std::uint64_t>(2 * n + 5)) return false;
    runs.pairs = static_cast<std::int64_t>(sums.first / 2);
    runs.spread = static_cast<double>(sums.spread);
    runs.first = static_cast<double>(sums.first);
    runs.second = static_cast<double>(sums.second);
    return true;
}

double TieCorrectedVariance(std::int64_t n, const TieRuns& x, const TieRuns& y) {
    const double size = static_cast<double>(static_cast<std::int32_t>(n));
    const double pairs = size * (size - 1.0);
    const double v0 = pairs * (2.0 * size + 5.0);
    const double v1 = x.first * y.first;
    const double v2 = x.second * y.second;
    const double third = v2 == 0.0 ? 0.0 : v2 / ((9.0 * pairs) * (size - 2.0));
    return ((v0 - (x.spread + y.spread)) / 18.0 + v1 / (2.0 * pairs)) + third;
}

namespace {

constexpr double SQRT_2_OVER_PI = 0.79788456080286535588;  // sqrt(2 / pi), rounded once
// From here the continued fraction is the more accurate (measured).
constexpr double SERIES_LIMIT = 1.0;
// Beyond this the probability is below half the smallest subnormal.
constexpr double UNDERFLOW_LIMIT = 40.0;
// Depth of the continued fraction: DEPTH_BASE + DEPTH_SCALE / z^2 terms
// reach the limit of double precision from z = 1 on (measured).
constexpr double DEPTH_BASE = 20.0;
constexpr double DEPTH_SCALE = 450.0;
// Veltkamp's constant 2^27 + 1: splits a double into two halves of 26 bits
// whose products are exact.
constexpr double SPLITTER = 134217729.0;

// e^(-a^2 / 2) for 0 <= a < UNDERFLOW_LIMIT: a^2 = high + low exactly
// (Dekker's product, without a fused multiply-add), then
// e^(-high/2) (1 - low/2), the second factor the exponential of the tiny
// low part to first order (|low| <= ulp(high) / 2).
double HalfGaussian(double a) {
    const double scaled = SPLITTER * a;
    const double aHigh = scaled - (scaled - a);
    const double aLow = a - aHigh;
    const double high = a * a;
    const double low = ((aHigh * aHigh - high) + 2.0 * aHigh * aLow) + aLow * aLow;
    return duostat::Exp(-0.5 * high) * (1.0 - 0.5 * low);
}

// sum_{k>=0} a^(2k+1) / (2k+1)!!, for 0 <= a < SERIES_LIMIT, until a term
// no longer changes the sum (at most 17 terms there; the bound of 60 is never reached).
double ErfSeries(double a) {
    const double square = a * a;
    double term = a;
    double sum = a;
    for (int k = 1; k < 60; ++k) {
        term = term * square / (2.0 * k + 1.0);
        const double next = sum + term;
        if (next == sum) break;
        sum = next;
    }
    return sum;
}

// 1 / (a + 1/(a + 2/(a + ...))) for a >= SERIES_LIMIT, from the bottom up.
double MillsRatio(double a) {
    const int depth = static_cast<int>(DEPTH_BASE + DEPTH_SCALE / (a * a));
    double denominator = a;
    for (int k = depth; k > 0; --k) denominator = a + k / denominator;
    return 1.0 / denominator;
}

}  // namespace

double NormalTwoSidedProbability(double z) {
    const double a = z > 0.0 ? z : -z;
    if (a != a) return LibraryNaN();
    if (a >= UNDERFLOW_LIMIT) return 0.0;
    if (a < SERIES_LIMIT) return 1.0 - SQRT_2_OVER_PI * (HalfGaussian(a) * ErfSeries(a));
    return (SQRT_2_OVER_PI * HalfGaussian(a)) * MillsRatio(a);
}

namespace {

// F_m(k) for m = 0 .. largest and k = 0 .. P_m / 2, m after m in one
// array. The entries of each m depend on those of m - 1 alone, so a longer
// table has the shorter one's bits.
class InversionTails {
  public:
    explicit InversionTails(std::int64_t largest) : first_(static_cast<std::size_t>(largest + 1)) {
        std::vector<double> previous(1, 1.0);  // m = 1: no pair, no inversion
        std::vector<double> density;
        tails_.assign(2, 1.0);
        first_[0] = 0;
        if (largest >= 1) first_[1] = 1;
        for (std::int64_t m = 2; m <= largest; ++m) {
            const std::int64_t pairs = m * (m - 1) / 2;
            const std::int64_t previousPairs = pairs - (m - 1);
            density.resize(static_cast<std::size_t>(pairs + 1));
            // The lower half from the recurrence (the new value adds j =
            // 0 .. m - 1 inversions), the upper half by the symmetry.
            for (std::int64_t k = 0; k <= pairs / 2; ++k) {
                double sum = 0.0;
                for (std::int64_t j = std::max<std::int64_t>(0, k - (m - 1)); j <= std::min(k, previousPairs); ++j) {
                    sum += previous[static_cast<std::size_t>(j)];
                }
                density[static_cast<std::size_t>(k)] = sum / static_cast<double>(m);
            }
            for (std::int64_t k = pairs / 2 + 1; k <= pairs; ++k) {
                density[static_cast<std::size_t>(k)] = density[static_cast<std::size_t>(pairs - k)];
            }
            first_[m] = static_cast<std::int64_t>(tails_.size());
            double sum = 0.0;
            for (std::int64_t k = 0; k <= pairs / 2; ++k) tails_.push_back(sum += density[static_cast<std::size_t>(k)]);
            previous.swap(density);
        }
    }

    double LowerTail(std::int64_t m, std::int64_t k) const {
        return tails_[static_cast<std::size_t>(first_[static_cast<std::size_t>(m)] + k)];
    }

  private:
    std::vector<double> tails_;
    std::vector<std::int64_t> first_;
};

// Each built once, on first use, and only read afterwards: the windows'
// table, and the longer one of DuostatKendallExactP (about 1,000 times the
// work), built only when a call needs it.
const InversionTails& Tails() {
    static const InversionTails tails(EXACT_PROBABILITY_MAX_WINDOW);
    return tails;
}

const InversionTails& LongTails() {
    static const InversionTails tails(DUOSTAT_KENDALL_EXACT_MAX_PAIRS);
    return tails;
}

const InversionTails& TailsFor(std::int64_t n) { return n <= EXACT_PROBABILITY_MAX_WINDOW ? Tails() : LongTails(); }

}  // namespace

double ExactKendallProbability(std::int64_t n, std::int64_t concordance) {
    const std::int64_t pairs = n * (n - 1) / 2;
    const std::int64_t concordant = (concordance + pairs) / 2;
    const double tail = Tails().LowerTail(n, std::min(concordant, pairs - concordant));
    return std::min(1.0, 2.0 * tail);
}

double ExactOneSidedProbability(std::int64_t n, std::int64_t concordance, bool greater) {
    const std::int64_t pairs = n * (n - 1) / 2;
    const std::int64_t concordant = (concordance + pairs) / 2;
    const InversionTails& tails = TailsFor(n);
    // P(T' <= k) for the concordant pairs T' of a random ordering, from the
    // lower half of the table and the symmetry T' ~ pairs - T'.
    const auto atMost = [&](std::int64_t k) {
        if (k < 0) return 0.0;
        if (k >= pairs) return 1.0;
        return 2 * k <= pairs ? tails.LowerTail(n, k) : 1.0 - tails.LowerTail(n, pairs - k - 1);
    };
    return greater ? atMost(pairs - concordant) : atMost(concordant);
}

bool IsKendallStatistic(std::int32_t output) {
    return output == DUOSTAT_ENGINE_KENDALL_TIE_SCORE || output == DUOSTAT_ENGINE_KENDALL_TIE_P ||
           output == DUOSTAT_ENGINE_KENDALL_EXACT_P || output == DUOSTAT_ENGINE_KENDALL_P_VALUE;
}

double KendallStatistic(std::int32_t output, const duostat::PairCounts& counts, std::int64_t n, const TieRuns& x,
                        const TieRuns& y) {
    const bool exact = n <= EXACT_PROBABILITY_MAX_WINDOW && x.pairs == 0 && y.pairs == 0;
    if (output == DUOSTAT_ENGINE_KENDALL_EXACT_P || (output == DUOSTAT_ENGINE_KENDALL_P_VALUE && exact)) {
        if (!exact) return LibraryNaN();
        return ExactKendallProbability(n, counts.concordance);
    }
    // A series without spread has every pair tied: S and its variance are
    // both 0, and no score exists.
    if (counts.xUntied == 0 || counts.yUntied == 0) return LibraryNaN();
    const double z = duostat::CountAsDouble(counts.concordance) / std::sqrt(TieCorrectedVariance(n, x, y));
    if (z != z) return LibraryNaN();
    return output == DUOSTAT_ENGINE_KENDALL_TIE_SCORE ? z : NormalTwoSidedProbability(z);
}

}  // namespace duostat_engine

extern "C" double DuostatKendallExactP(int32_t n, int64_t s, int32_t alternative) {
    using duostat_engine::LibraryNaN;
    if (n < 2 || n > DUOSTAT_KENDALL_EXACT_MAX_PAIRS) return LibraryNaN();
    const int64_t pairs = static_cast<int64_t>(n) * (n - 1) / 2;
    if (s > pairs || s < -pairs || ((s + pairs) & 1) != 0) return LibraryNaN();
    switch (alternative) {
    case DUOSTAT_ALTERNATIVE_TWO_SIDED: {
        const int64_t concordant = (s + pairs) / 2;
        const double tail = duostat_engine::TailsFor(n).LowerTail(n, std::min(concordant, pairs - concordant));
        return std::min(1.0, 2.0 * tail);
    }
    case DUOSTAT_ALTERNATIVE_GREATER:
        return duostat_engine::ExactOneSidedProbability(n, s, true);
    case DUOSTAT_ALTERNATIVE_LESS:
        return duostat_engine::ExactOneSidedProbability(n, s, false);
    default:
        return LibraryNaN();
    }
}
