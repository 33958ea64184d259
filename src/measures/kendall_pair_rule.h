// The pair rule of kendall_counts.h for one pair of window positions, as
// integer arithmetic on comparisons, without a branch: what the pair loops
// apply to each pair (the SSE2 loops to a row's odd last pair).
#ifndef DUOSTAT_MEASURES_KENDALL_PAIR_RULE_H
#define DUOSTAT_MEASURES_KENDALL_PAIR_RULE_H

#include <cmath>
#include <cstdint>

#include "measures/kendall_counts.h"

namespace duostat {
// Internal linkage: each source that includes this compiles its own copy
// into its own code, as if written there, rather than one copy shared
// between sources that the linker places apart from all of them.
namespace {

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

// One pair of any values, each condition an integer 0 or 1, with the NaN
// and infinity tests of x_i and y_i made once per row. The exact difference
// of a pair of values is
//   a NaN        when either value is a NaN or both are the same infinity;
//   infinite     when one value is infinite and it is not a NaN;
//   zero         when the values are equal and finite (+0 equals -0);
// and otherwise finite with the sign of the comparison. The product is a
// NaN when either difference is, or when one is infinite and the other zero.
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
}  // namespace duostat

#endif
