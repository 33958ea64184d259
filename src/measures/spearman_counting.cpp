// Spearman's rank sums of a short window without NaN by counting: the
// midrank of a value is the number of smaller values plus half of one more
// than the number of equal ones (itself included), so twice the rank is
// 2 less + equal + 1, an integer. A run of t equal values has t members that
// each count t equal values, so the sum of equal^2 - 1 over the values is the
// sum of t^3 - t over the runs. Everything is formed in 64-bit integers,
// exact, and turned into doubles once: the same values that the sorting
// path's exact double sums reach.
#include <cstdint>

#include "measures/kendall_counts.h"  // DUOSTAT_HAVE_SSE2
#include "measures/spearman_ranks.h"
#include "numeric/count_as_double.h"

#if defined(DUOSTAT_HAVE_SSE2)
#include <emmintrin.h>
#endif

namespace duostat {
namespace {

struct Counts {
    std::int64_t xLess, xEqual, yLess, yEqual;
};

// How many x values are below x[i] or equal to it, and the same for y.
inline Counts CountAround(const double* x, const double* y, std::int32_t n, std::int32_t i) {
    const double xi = x[i];
    const double yi = y[i];
    std::int32_t j = 0;
    Counts c = {0, 0, 0, 0};
#if defined(DUOSTAT_HAVE_SSE2)
    // Each comparison gives all ones (-1) in its lane when true: subtracting
    // the masks counts.
    const __m128d xb = _mm_set1_pd(xi);
    const __m128d yb = _mm_set1_pd(yi);
    __m128i xLess = _mm_setzero_si128(), xEqual = _mm_setzero_si128();
    __m128i yLess = _mm_setzero_si128(), yEqual = _mm_setzero_si128();
    for (; j + 2 <= n; j += 2) {
        const __m128d xj = _mm_loadu_pd(x + j);
        const __m128d yj = _mm_loadu_pd(y + j);
        xLess = _mm_sub_epi64(xLess, _mm_castpd_si128(_mm_cmplt_pd(xj, xb)));
        xEqual = _mm_sub_epi64(xEqual, _mm_castpd_si128(_mm_cmpeq_pd(xj, xb)));
        yLess = _mm_sub_epi64(yLess, _mm_castpd_si128(_mm_cmplt_pd(yj, yb)));
        yEqual = _mm_sub_epi64(yEqual, _mm_castpd_si128(_mm_cmpeq_pd(yj, yb)));
    }
    std::int64_t lanes[8];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes + 0), xLess);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes + 2), xEqual);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes + 4), yLess);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes + 6), yEqual);
    c = {lanes[0] + lanes[1], lanes[2] + lanes[3], lanes[4] + lanes[5], lanes[6] + lanes[7]};
#endif
    for (; j < n; ++j) {
        c.xLess += x[j] < xi;
        c.xEqual += x[j] == xi;
        c.yLess += y[j] < yi;
        c.yEqual += y[j] == yi;
    }
    return c;
}

}  // namespace

RankSums RankSumsByCounting(const double* xScratch, const double* yScratch, std::int32_t n) {
    std::int64_t xTies = 0, yTies = 0, quadrupleD = 0;
    for (std::int32_t i = 0; i < n; ++i) {
        const Counts c = CountAround(xScratch, yScratch, n, i);
        // (2 rx - 2 ry)^2 = 4 (rx - ry)^2.
        const std::int64_t difference = (2 * c.xLess + c.xEqual) - (2 * c.yLess + c.yEqual);
        quadrupleD += difference * difference;
        xTies += c.xEqual * c.xEqual - 1;
        yTies += c.yEqual * c.yEqual - 1;
    }
    return {CountAsDouble(xTies), CountAsDouble(yTies), 0.25 * CountAsDouble(quadrupleD)};
}

}  // namespace duostat
