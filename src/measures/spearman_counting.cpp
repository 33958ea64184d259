// Spearman's rank sums of a short window without NaN by counting: the
// midrank of a value is the number of smaller values plus half of one more
// than the number of equal ones (itself included), so twice the rank is
// 2 less + equal + 1, an integer. A run of t equal values has t members that
// each count t equal values, so the sum of equal^2 - 1 over the values is the
// sum of t^3 - t over the runs. Twice a rank is formed in 32-bit integers;
// the tie sums and 4 D are integers below 2^53 for windows of at most
// RANK_SUMS_EXACT_MAX_WINDOW values, added up exactly in doubles: the same
// values that the sorting path's exact double sums reach.
//
// The smaller values are counted first, for both series in one pass. Their
// counts add up to n (n - 1) / 2 exactly when a series has no ties (a run of
// t equal values counts t (t - 1) / 2 fewer), so the equal values are
// counted only for a series that has ties (in one pass when both have). The window is read in place: the
// counts depend only on the values, so each series is scanned in memory
// order, whatever its direction.
#include <cstdint>

#include "measures/spearman_ranks.h"
#include "measures/window.h"
#include "support/target.h"

#if defined(DUOSTAT_HAVE_SSE2)
#include <emmintrin.h>
#endif

namespace duostat {
namespace {

#if defined(DUOSTAT_HAVE_SSE2)
// The two 64-bit lanes added up, from their low halves: each counts fewer
// than 2^31 values.
inline std::int32_t SumOfLanes(__m128i lanes) {
    std::int32_t words[4];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(words), lanes);
    return words[0] + words[2];
}
#endif

// How many of the n values at x lie below xi (EQUAL false) or equal it
// (EQUAL true), and the same for those at y and yi.
template <bool EQUAL>
inline void CountBoth(const double* x, const double* y, std::int32_t n, double xi, double yi, std::int32_t& xCount,
                      std::int32_t& yCount) {
    std::int32_t j = 0;
    xCount = 0;
    yCount = 0;
#if defined(DUOSTAT_HAVE_SSE2)
    // Each comparison gives all ones (-1) in its lane when true: subtracting
    // the masks counts.
    const __m128d xb = _mm_set1_pd(xi);
    const __m128d yb = _mm_set1_pd(yi);
    __m128i xLanes = _mm_setzero_si128(), yLanes = _mm_setzero_si128();
    for (; j + 2 <= n; j += 2) {
        const __m128d xj = _mm_loadu_pd(x + j);
        const __m128d yj = _mm_loadu_pd(y + j);
        xLanes = _mm_sub_epi64(xLanes, _mm_castpd_si128(EQUAL ? _mm_cmpeq_pd(xj, xb) : _mm_cmplt_pd(xj, xb)));
        yLanes = _mm_sub_epi64(yLanes, _mm_castpd_si128(EQUAL ? _mm_cmpeq_pd(yj, yb) : _mm_cmplt_pd(yj, yb)));
    }
    xCount = SumOfLanes(xLanes);
    yCount = SumOfLanes(yLanes);
#endif
    for (; j < n; ++j) {
        xCount += EQUAL ? x[j] == xi : x[j] < xi;
        yCount += EQUAL ? y[j] == yi : y[j] < yi;
    }
}

// How many of the n values at v equal vi.
inline std::int32_t CountEqual(const double* v, std::int32_t n, double vi) {
    std::int32_t j = 0;
    std::int32_t equal = 0;
#if defined(DUOSTAT_HAVE_SSE2)
    const __m128d b = _mm_set1_pd(vi);
    __m128i lanes = _mm_setzero_si128();
    for (; j + 2 <= n; j += 2) lanes = _mm_sub_epi64(lanes, _mm_castpd_si128(_mm_cmpeq_pd(_mm_loadu_pd(v + j), b)));
    equal = SumOfLanes(lanes);
#endif
    for (; j < n; ++j) equal += v[j] == vi;
    return equal;
}

// Adds equal - 1 to a twice rank, which assumed one equal value, and
// equal^2 - 1 to the tie sum.
inline void AddTies(std::int32_t equal, std::int32_t& twiceRank, double& ties) {
    twiceRank += equal - 1;
    const double e = equal;
    ties += e * e - 1.0;
}

// For a series with ties: the equal values counted for each value, added
// to its twice rank and to the tie sum.
double CountTies(const double* base, std::ptrdiff_t step, std::int32_t n, std::int32_t* twiceRanks) {
    const double* lowest = LowestOf(base, step, n);
    double ties = 0.0;
    for (std::int32_t i = 0; i < n; ++i) {
        AddTies(CountEqual(lowest, n, base[i * step]), twiceRanks[i], ties);
    }
    return ties;
}

// The same for both series at once, when both have ties.
void CountBothTies(const Window& w, std::int32_t* xTwice, std::int32_t* yTwice, double& xTies, double& yTies) {
    const std::int32_t n = w.n;
    const double* x = LowestOf(w.xBase, w.xStep, n);
    const double* y = LowestOf(w.yBase, w.yStep, n);
    for (std::int32_t i = 0; i < n; ++i) {
        std::int32_t xEqual, yEqual;
        CountBoth<true>(x, y, n, WindowX(w, i), WindowY(w, i), xEqual, yEqual);
        AddTies(xEqual, xTwice[i], xTies);
        AddTies(yEqual, yTwice[i], yTies);
    }
}

}  // namespace

RankSums RankSumsByCounting(const Window& w, double* xScratch, double* yScratch) {
    const std::int32_t n = w.n;
    const double* x = LowestOf(w.xBase, w.xStep, n);
    const double* y = LowestOf(w.yBase, w.yStep, n);
    std::int32_t* xTwice = reinterpret_cast<std::int32_t*>(xScratch);
    std::int32_t* yTwice = reinterpret_cast<std::int32_t*>(yScratch);
    std::int64_t xBelowAll = 0, yBelowAll = 0;
    for (std::int32_t i = 0; i < n; ++i) {
        std::int32_t xBelow, yBelow;
        CountBoth<false>(x, y, n, WindowX(w, i), WindowY(w, i), xBelow, yBelow);
        xTwice[i] = 2 * xBelow + 2;
        yTwice[i] = 2 * yBelow + 2;
        xBelowAll += xBelow;
        yBelowAll += yBelow;
    }
    const std::int64_t untied = static_cast<std::int64_t>(n) * (n - 1) / 2;
    const bool xTied = xBelowAll != untied, yTied = yBelowAll != untied;
    double xTies = 0.0, yTies = 0.0;
    if (xTied && yTied) {
        CountBothTies(w, xTwice, yTwice, xTies, yTies);
    } else {
        if (xTied) xTies = CountTies(w.xBase, w.xStep, n, xTwice);
        if (yTied) yTies = CountTies(w.yBase, w.yStep, n, yTwice);
    }
    double quadrupleD = 0.0;
    for (std::int32_t i = 0; i < n; ++i) {
        // (2 rx - 2 ry)^2 = 4 (rx - ry)^2.
        const double difference = xTwice[i] - yTwice[i];
        quadrupleD += difference * difference;
    }
    return {xTies, yTies, 0.25 * quadrupleD};
}

}  // namespace duostat
