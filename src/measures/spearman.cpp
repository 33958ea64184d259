// Spearman's rs over the window: the window copied into two scratch arrays,
// each sorted with the other carried along and replaced by its ranks
// (midranks for ties), then from the ranks
//   D  = sum of squared rank differences, in window order,
//   E  = (n^3 - n) / 6 - (xTieSum + yTieSum) / 12, the expected value of D,
//   F  = (1 - xTieSum / (n^3 - n)) (1 - yTieSum / (n^3 - n)), the tie factor,
//   rs = (1 - 6 (D + T) / (n^3 - n)) / sqrt(F), 0 when F is 0,
//   z  = (D - E) / sqrt((n - 1) n^2 (n + 1)^2 / 36 F),
// and rs's Fisher transform and two-sided Student-t significance with n - 2
// degrees of freedom. rs, D, E and z use only + - * / and sqrt, so they are
// the same bits on every target. The sorting is the definition of the rank
// sums; windows without NaN reach the same sums faster by counting or by
// buckets (spearman_ranks.h).

#include "measures/spearman.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "measures/spearman_ranks.h"
#include "measures/window.h"
#include "numeric/incomplete_beta.h"
#include "numeric/paired_sort.h"
#include "support/scratch.h"
#include "support/target.h"

#if defined(DUOSTAT_HAVE_SSE2)
#include <emmintrin.h>
#endif

namespace duostat {
namespace {

struct RankStatistics {
    double rs, squaredDiffSum, expected, z;
};

// The statistics from the three rank sums of a window of n pairs (folded,
// with Select, into each caller: kept apart since they gained callers, the
// two calls cost the export 8% at n = 16).
DUOSTAT_ALWAYS_INLINE RankStatistics FromRankSums(const RankSums& sums, std::int32_t n) {
    const double d = sums.squaredDiffSum;
    const double count = n;
    const double cube = (count * count) * count - count;
    const double tieTerm = (sums.xTieSum + sums.yTieSum) / 12.0;
    const double expected = cube / 6.0 - tieTerm;
    const double tieFactor = (1.0 - sums.xTieSum / cube) * (1.0 - sums.yTieSum / cube);
    const double rs = tieFactor == 0.0 ? 0.0 : (1.0 - (6.0 / cube) * (d + tieTerm)) / std::sqrt(tieFactor);
    const double variance = ((count - 1.0) * count * count * (count + 1.0) * (count + 1.0)) / 36.0 * tieFactor;
    return {rs, d, expected, (d - expected) / std::sqrt(variance)};
}

// significanceTerm is SpearmanSignificanceTerm(n), or null for the
// incomplete beta to form it.
DUOSTAT_ALWAYS_INLINE double Select(const RankStatistics& s, std::int32_t n, int output,
                                    const double* significanceTerm) {
    switch (output) {
    case Coefficient:
        return s.rs;
    case FisherZ:
        return s.rs == 0.0 ? 0.0 : FisherTransform(s.rs);
    case Significance: {
        // 0 at rs = +-1 (f = 0) and beyond; with df = 0 (n = 2) and a tied
        // window, t = 0 and the third argument is 0 / 0, a NaN.
        const double f = (1.0 + s.rs) * (1.0 - s.rs);
        if (!(f > 0.0)) return 0.0;
        const double df = static_cast<double>(n) - 2.0;
        const double t = std::sqrt(df / f) * s.rs;
        const double u = df / (t * t + df);
        if (significanceTerm != nullptr) return IncompleteBetaGiven(0.5 * df, 0.5, u, *significanceTerm);
        return IncompleteBeta(0.5 * df, 0.5, u);
    }
    case SquaredRankDiffSum:
        return s.squaredDiffSum;
    case ExpectedSquaredRankDiffSum:
        return s.expected;
    default:
        return s.z;
    }
}

}  // namespace

RankSums RankSumsBySorting(double* xScratch, double* yScratch, std::int32_t n) {
    RankSums sums;
    SortPaired(xScratch, yScratch, n);
    RankWithTies(xScratch, sums.xTieSum, n);
    SortPaired(yScratch, xScratch, n);
    RankWithTies(yScratch, sums.yTieSum, n);
    double d = 0.0;
    for (std::int32_t k = 0; k < n; ++k) {
        const double difference = xScratch[k] - yScratch[k];
        d = d + difference * difference;
    }
    sums.squaredDiffSum = d;
    return sums;
}

bool HoldsNaN(const double* values, std::int32_t n) {
    // Every value is looked at, without an early exit, so the loop has no
    // data-dependent branch.
    std::int32_t k = 0;
    bool nan = false;
#if defined(DUOSTAT_HAVE_SSE2)
    __m128d unordered = _mm_setzero_pd();
    for (; k + 2 <= n; k += 2) {
        const __m128d pair = _mm_loadu_pd(values + k);
        unordered = _mm_or_pd(unordered, _mm_cmpunord_pd(pair, pair));
    }
    nan = _mm_movemask_pd(unordered) != 0;
#endif
    for (; k < n; ++k) nan |= values[k] != values[k];
    return nan;
}

double SpearmanFromRankSums(const RankSums& sums, std::int32_t n, int output) {
    return Select(FromRankSums(sums, n), n, output, nullptr);
}

double SpearmanSignificanceTerm(std::int32_t n) {
    const double df = static_cast<double>(n) - 2.0;
    return LogBetaReciprocal(0.5 * df, 0.5);
}

double SpearmanFromRankSums(const RankSums& sums, std::int32_t n, int output, double significanceTerm) {
    return Select(FromRankSums(sums, n), n, output, &significanceTerm);
}

RankSums ComputeRankSums(const Window& w, double* xScratch, double* yScratch) {
    const std::int32_t n = w.n;
    if (n > RANK_SUMS_EXACT_MAX_WINDOW || HoldsNaN(LowestOf(w.xBase, w.xStep, n), n) ||
        HoldsNaN(LowestOf(w.yBase, w.yStep, n), n)) {
        for (std::int32_t k = 0; k < n; ++k) {
            xScratch[k] = WindowX(w, k);
            yScratch[k] = WindowY(w, k);
        }
        return RankSumsBySorting(xScratch, yScratch, n);
    }
    if (n <= RANK_COUNTING_MAX_WINDOW) return RankSumsByCounting(w, xScratch, yScratch);
    return RankSumsByBuckets(w, xScratch, yScratch);
}

double SpearmanUsing(const ScratchAllocator& heap, const double* x, std::int32_t xForward, const double* y,
                     std::int32_t yForward, std::int32_t length, std::int32_t shift, std::int32_t period,
                     std::int32_t output) {
    Window w;
    if (!TakeWindow(x, xForward, y, yForward, length, shift, period, w)) return DUOSTAT_SPEARMAN_GUARD;
    const std::int32_t n = w.n;
    double* xRanks = static_cast<double*>(TakeScratch(heap, static_cast<std::size_t>(n), sizeof(double)));
    if (xRanks == nullptr) return 0.0;
    double* yRanks = static_cast<double*>(TakeScratch(heap, static_cast<std::size_t>(n), sizeof(double)));
    if (yRanks == nullptr) {
        heap.release(heap.context, xRanks);
        return 0.0;
    }

    const RankStatistics statistics = FromRankSums(ComputeRankSums(w, xRanks, yRanks), n);

    heap.release(heap.context, xRanks);
    heap.release(heap.context, yRanks);
    return Select(statistics, n, ClampOutput(output, DUOSTAT_SPEARMAN_LAST_OUTPUT), nullptr);
}

}  // namespace duostat

extern "C" DUOSTAT_EXPORT double DUOSTAT_CALL Spearman(const double* x, std::int32_t xForward, const double* y,
                                                       std::int32_t yForward, std::int32_t length, std::int32_t shift,
                                                       std::int32_t period, std::int32_t output) {
    return duostat::SameNaN(
        duostat::SpearmanUsing(duostat::HeapScratch(), x, xForward, y, yForward, length, shift, period, output));
}
