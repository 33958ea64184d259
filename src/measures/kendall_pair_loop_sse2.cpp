// Kendall's pair loops with SSE2, two pairs (i, k) and (i, k + 1) per step:
// one skeleton that walks the rows and keeps the counts in 32-bit lanes,
// and two kernels for a step, one for finite windows and one for any
// window, each the pair rule of its scalar twin (kendall_pair_loop.cpp) in
// 64-bit lanes, all ones for true.
//
// The counts do not depend on the order of the window: reversing both
// series maps the set of pairs onto itself, and the pair rule is symmetric
// in the two positions. So x is always read upward, and only y may be read
// downward.
#include "support/target.h"

#if defined(DUOSTAT_HAVE_SSE2)

#include <emmintrin.h>

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "measures/kendall_counts.h"
#include "measures/kendall_pair_rule.h"
#include "measures/window.h"

namespace duostat {
namespace {

// A 32-bit lane gains at most 1 per step of two pairs. The lanes are emptied
// before a row would take the visits since the last emptying past 2^20, so
// no lane passes 2^30 (a row alone has under 2^31 pairs); emptying this
// often costs nothing measurable.
constexpr std::int64_t PAIRS_PER_EMPTYING = std::int64_t{1} << 20;

// y_k for a window whose y is read upward (y[k]) or, when Y_BACKWARD,
// downward (y[-k]): one value, or two at a time.
template <bool Y_BACKWARD>
inline double YAt(const double* y, std::int32_t k) {
    return Y_BACKWARD ? y[-static_cast<std::ptrdiff_t>(k)] : y[k];
}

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

// Adds the masks of one step (all-ones 64-bit lanes for true) to the lanes:
// their dwords 0 and 2 (one per pair), packed into the 32-bit lanes of two
// registers, which count by subtracting.
inline void AddMasks(__m128 xUntied, __m128 yUntied, __m128 both, __m128 opposite, LaneCounts& lanes) {
    const int LOW_DWORDS = _MM_SHUFFLE(2, 0, 2, 0);
    lanes.untiedXY = _mm_sub_epi32(lanes.untiedXY, _mm_castps_si128(_mm_shuffle_ps(xUntied, yUntied, LOW_DWORDS)));
    lanes.bothOpposite =
        _mm_sub_epi32(lanes.bothOpposite, _mm_castps_si128(_mm_shuffle_ps(both, opposite, LOW_DWORDS)));
}

// Adds the four unsigned 32-bit lanes of `lanes` into the totals;
// concordance is the untied pairs minus twice those of opposite order.
void EmptyLanes(const LaneCounts& lanes, PairCounts& totals) {
    std::uint32_t a[4], b[4];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(a), lanes.untiedXY);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(b), lanes.bothOpposite);
    totals.xUntied += std::int64_t{a[0]} + a[1];
    totals.yUntied += std::int64_t{a[2]} + a[3];
    totals.concordance += (std::int64_t{b[0]} + b[1]) - 2 * (std::int64_t{b[2]} + b[3]);
}

// The step of a finite window, with x_i and y_i in both lanes. For a pair
// untied in both series the order is opposite exactly when one of
// x_k < x_i and y_k < y_i holds without the other. A finite value is tied
// with itself in both series, so the pair (i, i) adds nothing: a row of odd
// length is made even by starting at k = i, and no pair is left over. Two
// steps at once fit in sixteen registers.
struct FiniteStep {
    static constexpr bool UNROLL = true;
    static constexpr bool ODD_PAIR_LEFT = false;

    __m128d xi, yi;

    FiniteStep(double xiValue, double yiValue) : xi(_mm_set1_pd(xiValue)), yi(_mm_set1_pd(yiValue)) {}

    static std::int32_t FirstK(std::int32_t i, std::int32_t n) { return ((n - i) & 1) != 0 ? i + 1 : i; }

    inline void Count(__m128d xk, __m128d yk, LaneCounts& lanes) const {
        const __m128 xDiffer = _mm_castpd_ps(_mm_cmpneq_pd(xk, xi));
        const __m128 yDiffer = _mm_castpd_ps(_mm_cmpneq_pd(yk, yi));
        const __m128 both = _mm_and_ps(xDiffer, yDiffer);
        const __m128 eitherBelow = _mm_castpd_ps(_mm_xor_pd(_mm_cmplt_pd(xk, xi), _mm_cmplt_pd(yk, yi)));
        AddMasks(xDiffer, yDiffer, both, _mm_and_ps(both, eitherBelow), lanes);
    }

    static void CountOddPair(double, double, double, double, PairCounts&) {}
};

// The step of any window, by the rule of CountPairsGeneral, with the masks
// of x_i and y_i being infinite made once per row. A pair of a value with
// itself is not tied when the value is a NaN or an infinity, so each row
// starts at k = i + 1, and a row of odd length ends with one pair by the
// scalar rule. Its many masks leave no room in the registers for a second
// step at once.
struct GeneralStep {
    static constexpr bool UNROLL = false;
    static constexpr bool ODD_PAIR_LEFT = true;

    __m128d xi, yi, xiInfinite, yiInfinite;

    static __m128d Infinite(__m128d v) {
        const __m128d magnitude = _mm_castsi128_pd(_mm_set1_epi64x(0x7FFFFFFFFFFFFFFFll));
        return _mm_cmpeq_pd(_mm_and_pd(v, magnitude), _mm_set1_pd(HUGE_VAL));
    }

    GeneralStep(double xiValue, double yiValue)
        : xi(_mm_set1_pd(xiValue)), yi(_mm_set1_pd(yiValue)), xiInfinite(Infinite(xi)), yiInfinite(Infinite(yi)) {}

    static std::int32_t FirstK(std::int32_t i, std::int32_t) { return i + 1; }

    inline void Count(__m128d xk, __m128d yk, LaneCounts& lanes) const {
        const __m128d xAbove = _mm_cmplt_pd(xk, xi);
        const __m128d yAbove = _mm_cmplt_pd(yk, yi);
        const __m128d xDiffer = _mm_or_pd(xAbove, _mm_cmplt_pd(xi, xk));
        const __m128d yDiffer = _mm_or_pd(yAbove, _mm_cmplt_pd(yi, yk));
        const __m128d xkInfinite = Infinite(xk);
        const __m128d ykInfinite = Infinite(yk);
        // A NaN difference: either value a NaN, or both the same infinity.
        const __m128d xNaN = _mm_or_pd(_mm_cmpunord_pd(xi, xk), _mm_and_pd(xiInfinite, _mm_cmpeq_pd(xi, xk)));
        const __m128d yNaN = _mm_or_pd(_mm_cmpunord_pd(yi, yk), _mm_and_pd(yiInfinite, _mm_cmpeq_pd(yi, yk)));
        // A NaN product: a NaN difference, or an infinite one against a zero one.
        const __m128d productNaN =
            _mm_or_pd(_mm_or_pd(xNaN, yNaN), _mm_or_pd(_mm_andnot_pd(yDiffer, _mm_or_pd(xiInfinite, xkInfinite)),
                                                       _mm_andnot_pd(xDiffer, _mm_or_pd(yiInfinite, ykInfinite))));
        const __m128d untied = _mm_or_pd(productNaN, _mm_and_pd(xDiffer, yDiffer));
        const __m128d opposite = _mm_and_pd(untied, _mm_or_pd(productNaN, _mm_xor_pd(xAbove, yAbove)));
        AddMasks(_mm_castpd_ps(_mm_or_pd(productNaN, xDiffer)), _mm_castpd_ps(_mm_or_pd(productNaN, yDiffer)),
                 _mm_castpd_ps(untied), _mm_castpd_ps(opposite), lanes);
    }

    static void CountOddPair(double xi, double yi, double xk, double yk, PairCounts& totals) {
        RowCounts row = {0, 0, 0};
        CountGeneralPair(xi, yi, xk, yk, row);
        AddRow(totals, row);
    }
};

// The skeleton: every row i of a window whose x is read upward
// (x_k = x[k]), from the first k of its step kind, two pairs per step.
template <class Step, bool Y_BACKWARD>
PairCounts CountOriented(const double* x, const double* y, std::int32_t n) {
    PairCounts totals = {0, 0, 0};
    LaneCounts lanes = {_mm_setzero_si128(), _mm_setzero_si128()};
    std::int64_t visited = 0;
    for (std::int32_t i = 0; i + 1 < n; ++i) {
        const double xiValue = x[i];
        const double yiValue = YAt<Y_BACKWARD>(y, i);
        const Step step(xiValue, yiValue);
        std::int32_t k = Step::FirstK(i, n);
        if (visited + (n - k) > PAIRS_PER_EMPTYING) {
            EmptyLanes(lanes, totals);
            lanes.untiedXY = lanes.bothOpposite = _mm_setzero_si128();
            visited = 0;
        }
        visited += n - k;
#if defined(DUOSTAT_HAVE_SIXTEEN_REGISTERS)
        if (Step::UNROLL) {
            for (; k + 4 <= n; k += 4) {
                step.Count(_mm_loadu_pd(x + k), LoadY<Y_BACKWARD>(y, k), lanes);
                step.Count(_mm_loadu_pd(x + k + 2), LoadY<Y_BACKWARD>(y, k + 2), lanes);
            }
        }
#endif
        // Steps while two pairs remain; a row of even length ends at n.
        for (; Step::ODD_PAIR_LEFT ? k + 2 <= n : k < n; k += 2)
            step.Count(_mm_loadu_pd(x + k), LoadY<Y_BACKWARD>(y, k), lanes);
        if (Step::ODD_PAIR_LEFT && k < n) Step::CountOddPair(xiValue, yiValue, x[k], YAt<Y_BACKWARD>(y, k), totals);
    }
    EmptyLanes(lanes, totals);
    return totals;
}

template <class Step>
PairCounts CountWithSse2(const Window& w) {
    const std::ptrdiff_t last = w.n - 1;
    const double* x = w.xStep > 0 ? w.xBase : w.xBase - last;
    const double* y = w.xStep > 0 ? w.yBase : w.yBase + last * w.yStep;
    const bool yBackward = (w.yStep > 0) != (w.xStep > 0);
    return yBackward ? CountOriented<Step, true>(x, y, w.n) : CountOriented<Step, false>(x, y, w.n);
}

}  // namespace

PairCounts CountPairsGeneralSse2(const Window& w) { return CountWithSse2<GeneralStep>(w); }

PairCounts CountPairsFiniteSse2(const Window& w) { return CountWithSse2<FiniteStep>(w); }

}  // namespace duostat

#endif  // DUOSTAT_HAVE_SSE2
