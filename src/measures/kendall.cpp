// Kendall's tau-b over the window: concordant minus discordant pairs of
// window positions over the geometric mean of the pairs untied in x and in y,
// with its Fisher transform, its normal score under no association and that
// score's two-sided normal probability.
//
// The counts come from a direct loop over the n(n - 1)/2 pairs, read in
// place: a branch-free general loop for windows holding a NaN or an
// infinity, and for finite windows a faster one (each with SSE2 where the
// target has it). Long finite windows are counted by merging instead
// (kendall_merge_count.cpp), which gives the same counts in O(n log n).

#include <cmath>
#include <cstdint>

#include "measures/kendall_counts.h"
#include "measures/kendall_merge_count.h"
#include "measures/window.h"
#include "numeric/erfc.h"

#if defined(DUOSTAT_HAVE_SSE2)
#include <emmintrin.h>
#endif

namespace duostat {
namespace {

constexpr int KENDALL_LAST_OUTPUT = NormalScore;

// The divisor that turns |z| into the argument of Erfc: the double nearest
// 1.4142136 as written, not the square root of 2 to full precision.
constexpr double NORMAL_SCORE_DIVISOR = 1.4142136;

// Per-row totals stay in 32 bits (a row has fewer than 2^31 pairs) and are
// added to the 64-bit totals once per row.
struct RowCounts {
    std::int32_t concordance;
    std::int32_t xUntied;
    std::int32_t yUntied;
};

inline void AddRow(PairCounts& totals, const RowCounts& row) {
    totals.concordance += row.concordance;
    totals.xUntied += row.xUntied;
    totals.yUntied += row.yUntied;
}

// One pair of finite values: the signs of the exact differences are those
// of the comparisons, so nothing can overflow or underflow. An untied pair
// has both signs non-zero and adds one to each untied count.
inline void CountFinitePair(double xi, double yi, double xk, double yk, RowCounts& row) {
    const int xAbove = xi > xk;
    const int xBelow = xi < xk;
    const int yAbove = yi > yk;
    const int yBelow = yi < yk;
    row.concordance += (xAbove - xBelow) * (yAbove - yBelow);
    row.xUntied += xAbove | xBelow;
    row.yUntied += yAbove | yBelow;
}

}  // namespace

bool WindowIsFinite(const Window& w) {
    // v - v is 0 for every finite v and a NaN for a NaN or an infinity.
    double probe = 0.0;
    for (std::int32_t k = 0; k < w.n; ++k) {
        const double xk = WindowX(w, k);
        const double yk = WindowY(w, k);
        probe += (xk - xk) + (yk - yk);
    }
    return probe == 0.0;
}

PairCounts CountPairsFiniteScalar(const Window& w) {
    PairCounts totals = {0, 0, 0};
    const std::int32_t n = w.n;
    for (std::int32_t i = 0; i + 1 < n; ++i) {
        const double xi = WindowX(w, i);
        const double yi = WindowY(w, i);
        RowCounts row = {0, 0, 0};
        for (std::int32_t k = i + 1; k < n; ++k) CountFinitePair(xi, yi, WindowX(w, k), WindowY(w, k), row);
        AddRow(totals, row);
    }
    return totals;
}

namespace {

// One pair by the rule below, with the NaN and infinity tests of x_i and
// y_i made once per row.
inline void CountGeneralPair(double xi, double yi, int xiNaN, int yiNaN, int xiInfinite, int yiInfinite, double xk,
                             double yk, RowCounts& row) {
    const int xAbove = xi > xk;
    const int yAbove = yi > yk;
    const int xDiffer = xAbove | (xi < xk);
    const int yDiffer = yAbove | (yi < yk);
    const int xkInfinite = std::fabs(xk) == HUGE_VAL;
    const int ykInfinite = std::fabs(yk) == HUGE_VAL;
    const int xNaN = xiNaN | (xk != xk) | (xiInfinite & (xi == xk));
    const int yNaN = yiNaN | (yk != yk) | (yiInfinite & (yi == yk));
    const int productNaN =
        xNaN | yNaN | ((xiInfinite | xkInfinite) & (yDiffer ^ 1)) | ((yiInfinite | ykInfinite) & (xDiffer ^ 1));
    const int untied = productNaN | (xDiffer & yDiffer);
    const int opposite = productNaN | (xAbove ^ yAbove);
    row.concordance += untied - 2 * (untied & opposite);
    row.xUntied += productNaN | xDiffer;
    row.yUntied += productNaN | yDiffer;
}

inline void CountGeneralPair(double xi, double yi, double xk, double yk, RowCounts& row) {
    CountGeneralPair(xi, yi, xi != xi, yi != yi, std::fabs(xi) == HUGE_VAL, std::fabs(yi) == HUGE_VAL, xk, yk, row);
}

}  // namespace

// The pair rule for any values, each condition an integer 0 or 1 so that no
// pair takes a branch. The exact difference of a pair of values is
//   a NaN        when either value is a NaN or both are the same infinity;
//   infinite     when one value is infinite and it is not a NaN;
//   zero         when the values are equal and finite (+0 equals -0);
// and otherwise finite with the sign of the comparison. The product is a
// NaN when either difference is, or when one is infinite and the other zero.
PairCounts CountPairsGeneral(const Window& w) {
    PairCounts totals = {0, 0, 0};
    const std::int32_t n = w.n;
    for (std::int32_t i = 0; i + 1 < n; ++i) {
        const double xi = WindowX(w, i);
        const double yi = WindowY(w, i);
        const int xiNaN = xi != xi;
        const int yiNaN = yi != yi;
        const int xiInfinite = std::fabs(xi) == HUGE_VAL;
        const int yiInfinite = std::fabs(yi) == HUGE_VAL;
        RowCounts row = {0, 0, 0};
        for (std::int32_t k = i + 1; k < n; ++k)
            CountGeneralPair(xi, yi, xiNaN, yiNaN, xiInfinite, yiInfinite, WindowX(w, k), WindowY(w, k), row);
        AddRow(totals, row);
    }
    return totals;
}

#if defined(DUOSTAT_HAVE_SSE2)

namespace {

// y_k for a window whose y is read upward (y[k]) or, when Y_BACKWARD,
// downward (y[-k]), two at a time.
template <bool Y_BACKWARD>
inline __m128d LoadY(const double* y, std::int32_t k) {
    if (!Y_BACKWARD) return _mm_loadu_pd(y + k);
    // Downward, y_k and y_(k+1) lie the other way round in memory.
    const __m128d pair = _mm_loadu_pd(y - static_cast<std::ptrdiff_t>(k) - 1);
    return _mm_shuffle_pd(pair, pair, 1);
}

// Counts in unsigned 32-bit lanes, two lanes per quantity (one for each
// pair of a step).
struct LaneCounts {
    __m128i untiedXY;      // lanes 0, 1: pairs untied in x; 2, 3: untied in y
    __m128i bothOpposite;  // lanes 0, 1: untied in both; 2, 3: of opposite order
};

// Two pairs (i, k) and (i, k + 1) of finite values. Each comparison gives an
// all-ones 64-bit lane for true; for a pair untied in both series the order
// is opposite exactly when one of x_k < x_i and y_k < y_i holds without the
// other. The four masks are packed into the 32-bit lanes of two registers,
// which count by subtracting.
inline void CountTwoPairs(__m128d xi, __m128d yi, __m128d xk, __m128d yk, LaneCounts& lanes) {
    const __m128 xDiffer = _mm_castpd_ps(_mm_cmpneq_pd(xk, xi));
    const __m128 yDiffer = _mm_castpd_ps(_mm_cmpneq_pd(yk, yi));
    const __m128 both = _mm_and_ps(xDiffer, yDiffer);
    const __m128 eitherBelow = _mm_castpd_ps(_mm_xor_pd(_mm_cmplt_pd(xk, xi), _mm_cmplt_pd(yk, yi)));
    const __m128 opposite = _mm_and_ps(both, eitherBelow);
    // Dwords 0 and 2 of each mask (one per pair), first mask then second.
    const int LOW_DWORDS = _MM_SHUFFLE(2, 0, 2, 0);
    const __m128i untiedXY = _mm_castps_si128(_mm_shuffle_ps(xDiffer, yDiffer, LOW_DWORDS));
    const __m128i bothOpposite = _mm_castps_si128(_mm_shuffle_ps(both, opposite, LOW_DWORDS));
    lanes.untiedXY = _mm_sub_epi32(lanes.untiedXY, untiedXY);
    lanes.bothOpposite = _mm_sub_epi32(lanes.bothOpposite, bothOpposite);
}

// Adds the four unsigned 32-bit lanes of `lanes` into the totals.
void EmptyLanes(const LaneCounts& lanes, PairCounts& totals) {
    std::uint32_t a[4], b[4];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(a), lanes.untiedXY);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(b), lanes.bothOpposite);
    totals.xUntied += std::int64_t{a[0]} + a[1];
    totals.yUntied += std::int64_t{a[2]} + a[3];
    totals.concordance += (std::int64_t{b[0]} + b[1]) - 2 * (std::int64_t{b[2]} + b[3]);
}

// The direct count of a finite window whose x is read upward (x_k = x[k]),
// two pairs per step; concordance is the untied pairs minus twice those of
// opposite order. Only two registers accumulate, which leaves the eight
// vector registers of a 32-bit target enough for a step.
template <bool Y_BACKWARD>
PairCounts CountFiniteSse2Oriented(const double* x, const double* y, std::int32_t n) {
    // A 32-bit lane gains at most 1 per step of two pairs. The lanes are
    // emptied before a row would take the visits since the last emptying
    // past 2^20, so no lane passes 2^30 (a row alone has under 2^31 pairs);
    // emptying this often costs nothing measurable.
    const std::int64_t PAIRS_PER_EMPTYING = std::int64_t{1} << 20;
    PairCounts totals = {0, 0, 0};
    LaneCounts lanes = {_mm_setzero_si128(), _mm_setzero_si128()};
    std::int64_t visited = 0;
    for (std::int32_t i = 0; i + 1 < n; ++i) {
        const double xiValue = x[i];
        const double yiValue = Y_BACKWARD ? y[-static_cast<std::ptrdiff_t>(i)] : y[i];
        const __m128d xi = _mm_set1_pd(xiValue);
        const __m128d yi = _mm_set1_pd(yiValue);
        // A finite value is tied with itself in both series, so the pair
        // (i, i) adds nothing: an odd number of pairs in the row is made
        // even by starting at k = i, and no pair is left over.
        std::int32_t k = ((n - i) & 1) != 0 ? i + 1 : i;
        if (visited + (n - k) > PAIRS_PER_EMPTYING) {
            EmptyLanes(lanes, totals);
            lanes.untiedXY = lanes.bothOpposite = _mm_setzero_si128();
            visited = 0;
        }
        visited += n - k;
#if defined(__x86_64__) || defined(_M_X64)
        // Sixteen registers hold two steps at once; eight do not, and
        // unrolling there only moves the counts to the stack.
        for (; k + 4 <= n; k += 4) {
            CountTwoPairs(xi, yi, _mm_loadu_pd(x + k), LoadY<Y_BACKWARD>(y, k), lanes);
            CountTwoPairs(xi, yi, _mm_loadu_pd(x + k + 2), LoadY<Y_BACKWARD>(y, k + 2), lanes);
        }
#endif
        for (; k < n; k += 2) CountTwoPairs(xi, yi, _mm_loadu_pd(x + k), LoadY<Y_BACKWARD>(y, k), lanes);
    }
    EmptyLanes(lanes, totals);
    return totals;
}

// Two pairs (i, k) and (i, k + 1) of any values, by the rule of
// CountPairsGeneral with all-ones 64-bit lanes for true. `xiInfinite` and
// `yiInfinite` are the masks of x_i and y_i being infinite.
inline void CountTwoGeneralPairs(__m128d xi, __m128d yi, __m128d xiInfinite, __m128d yiInfinite, __m128d xk, __m128d yk,
                                 LaneCounts& lanes) {
    const __m128d magnitude = _mm_castsi128_pd(_mm_set1_epi64x(0x7FFFFFFFFFFFFFFFll));
    const __m128d infinity = _mm_set1_pd(HUGE_VAL);
    const __m128d xAbove = _mm_cmplt_pd(xk, xi);
    const __m128d yAbove = _mm_cmplt_pd(yk, yi);
    const __m128d xDiffer = _mm_or_pd(xAbove, _mm_cmplt_pd(xi, xk));
    const __m128d yDiffer = _mm_or_pd(yAbove, _mm_cmplt_pd(yi, yk));
    const __m128d xkInfinite = _mm_cmpeq_pd(_mm_and_pd(xk, magnitude), infinity);
    const __m128d ykInfinite = _mm_cmpeq_pd(_mm_and_pd(yk, magnitude), infinity);
    // A NaN difference: either value a NaN, or both the same infinity.
    const __m128d xNaN = _mm_or_pd(_mm_cmpunord_pd(xi, xk), _mm_and_pd(xiInfinite, _mm_cmpeq_pd(xi, xk)));
    const __m128d yNaN = _mm_or_pd(_mm_cmpunord_pd(yi, yk), _mm_and_pd(yiInfinite, _mm_cmpeq_pd(yi, yk)));
    // A NaN product: a NaN difference, or an infinite one against a zero one.
    const __m128d productNaN =
        _mm_or_pd(_mm_or_pd(xNaN, yNaN), _mm_or_pd(_mm_andnot_pd(yDiffer, _mm_or_pd(xiInfinite, xkInfinite)),
                                                   _mm_andnot_pd(xDiffer, _mm_or_pd(yiInfinite, ykInfinite))));
    const __m128d untied = _mm_or_pd(productNaN, _mm_and_pd(xDiffer, yDiffer));
    const __m128d opposite = _mm_and_pd(untied, _mm_or_pd(productNaN, _mm_xor_pd(xAbove, yAbove)));
    const __m128 xUntied = _mm_castpd_ps(_mm_or_pd(productNaN, xDiffer));
    const __m128 yUntied = _mm_castpd_ps(_mm_or_pd(productNaN, yDiffer));
    const int LOW_DWORDS = _MM_SHUFFLE(2, 0, 2, 0);
    const __m128i untiedXY = _mm_castps_si128(_mm_shuffle_ps(xUntied, yUntied, LOW_DWORDS));
    const __m128i bothOpposite =
        _mm_castps_si128(_mm_shuffle_ps(_mm_castpd_ps(untied), _mm_castpd_ps(opposite), LOW_DWORDS));
    lanes.untiedXY = _mm_sub_epi32(lanes.untiedXY, untiedXY);
    lanes.bothOpposite = _mm_sub_epi32(lanes.bothOpposite, bothOpposite);
}

// The direct count of any window whose x is read upward, two pairs per
// step, as CountFiniteSse2Oriented counts a finite one. A pair of a value
// with itself is not tied when the value is a NaN or an infinity, so each
// row starts at k = i + 1, and a row of odd length ends with one pair by
// the scalar rule.
template <bool Y_BACKWARD>
PairCounts CountGeneralSse2Oriented(const double* x, const double* y, std::int32_t n) {
    const std::int64_t PAIRS_PER_EMPTYING = std::int64_t{1} << 20;
    const __m128d magnitude = _mm_castsi128_pd(_mm_set1_epi64x(0x7FFFFFFFFFFFFFFFll));
    const __m128d infinity = _mm_set1_pd(HUGE_VAL);
    PairCounts totals = {0, 0, 0};
    LaneCounts lanes = {_mm_setzero_si128(), _mm_setzero_si128()};
    std::int64_t visited = 0;
    for (std::int32_t i = 0; i + 1 < n; ++i) {
        const double xiValue = x[i];
        const double yiValue = Y_BACKWARD ? y[-static_cast<std::ptrdiff_t>(i)] : y[i];
        const __m128d xi = _mm_set1_pd(xiValue);
        const __m128d yi = _mm_set1_pd(yiValue);
        const __m128d xiInfinite = _mm_cmpeq_pd(_mm_and_pd(xi, magnitude), infinity);
        const __m128d yiInfinite = _mm_cmpeq_pd(_mm_and_pd(yi, magnitude), infinity);
        std::int32_t k = i + 1;
        if (visited + (n - k) > PAIRS_PER_EMPTYING) {
            EmptyLanes(lanes, totals);
            lanes.untiedXY = lanes.bothOpposite = _mm_setzero_si128();
            visited = 0;
        }
        visited += n - k;
        for (; k + 2 <= n; k += 2)
            CountTwoGeneralPairs(xi, yi, xiInfinite, yiInfinite, _mm_loadu_pd(x + k), LoadY<Y_BACKWARD>(y, k), lanes);
        if (k < n) {
            RowCounts row = {0, 0, 0};
            CountGeneralPair(xiValue, yiValue, x[k], Y_BACKWARD ? y[-static_cast<std::ptrdiff_t>(k)] : y[k], row);
            AddRow(totals, row);
        }
    }
    EmptyLanes(lanes, totals);
    return totals;
}

}  // namespace

PairCounts CountPairsGeneralSse2(const Window& w) {
    // As for CountPairsFiniteSse2: the pair rule is symmetric in the two
    // positions, so x is always read upward.
    const std::ptrdiff_t last = w.n - 1;
    const double* x = w.xStep > 0 ? w.xBase : w.xBase - last;
    const double* y = w.xStep > 0 ? w.yBase : w.yBase + last * w.yStep;
    const bool yBackward = (w.yStep > 0) != (w.xStep > 0);
    return yBackward ? CountGeneralSse2Oriented<true>(x, y, w.n) : CountGeneralSse2Oriented<false>(x, y, w.n);
}

PairCounts CountPairsFiniteSse2(const Window& w) {
    // The counts do not depend on the order of the window: reversing both
    // series maps the set of pairs onto itself. So x is always read upward.
    const std::ptrdiff_t last = w.n - 1;
    const double* x = w.xStep > 0 ? w.xBase : w.xBase - last;
    const double* y = w.xStep > 0 ? w.yBase : w.yBase + last * w.yStep;
    const bool yBackward = (w.yStep > 0) != (w.xStep > 0);
    return yBackward ? CountFiniteSse2Oriented<true>(x, y, w.n) : CountFiniteSse2Oriented<false>(x, y, w.n);
}

#endif

namespace {

PairCounts CountFinitePairsDirect(const Window& w) {
#if defined(DUOSTAT_HAVE_SSE2)
    return CountPairsFiniteSse2(w);
#else
    return CountPairsFiniteScalar(w);
#endif
}

PairCounts CountAnyPairsDirect(const Window& w) {
#if defined(DUOSTAT_HAVE_SSE2)
    return CountPairsGeneralSse2(w);
#else
    return CountPairsGeneral(w);
#endif
}

}  // namespace

PairCounts CountPairsDirect(const Window& w) {
    return WindowIsFinite(w) ? CountFinitePairsDirect(w) : CountAnyPairsDirect(w);
}

PairCounts CountPairs(const Window& w, const ScratchAllocator& scratch) {
    if (!WindowIsFinite(w)) return CountAnyPairsDirect(w);
    PairCounts counts;
    if (w.n >= MERGE_COUNT_MIN_WINDOW && CountPairsByMerging(w, scratch, counts)) return counts;
    return CountFinitePairsDirect(w);
}

double KendallFromCounts(const PairCounts& counts, std::int32_t n, int output) {
    const double concordance = CountAsDouble(counts.concordance);
    const double xUntied = CountAsDouble(counts.xUntied);
    const double yUntied = CountAsDouble(counts.yUntied);
    const double tau = concordance / (std::sqrt(xUntied) * std::sqrt(yUntied));

    switch (output) {
    case Coefficient:
        return tau;
    case FisherZ:
        return FisherTransform(tau);
    default: {
        const double size = n;
        const double variance = (4.0 * size + 10.0) / ((9.0 * size) * (size - 1.0));
        const double z = tau / std::sqrt(variance);
        if (output == NormalScore) return z;
        const double magnitude = z > 0.0 ? z : -z;
        return Erfc(magnitude / NORMAL_SCORE_DIVISOR);
    }
    }
}

}  // namespace duostat

extern "C" DUOSTAT_EXPORT double DUOSTAT_CALL Kendall(const double* x, std::int32_t xForward, const double* y,
                                                      std::int32_t yForward, std::int32_t length, std::int32_t shift,
                                                      std::int32_t period, std::int32_t output) {
    duostat::Window window;
    if (!duostat::TakeWindow(x, xForward, y, yForward, length, shift, period, window)) return -1.0;
    const duostat::PairCounts counts = duostat::CountPairs(window, duostat::HeapScratch());
    return duostat::SameNaN(
        duostat::KendallFromCounts(counts, window.n, duostat::ClampOutput(output, duostat::KENDALL_LAST_OUTPUT)));
}
