// Kendall's pair counts by visiting each of the n(n - 1)/2 pairs of the
// window where it lies: the general loop, which is the definition, and the
// loop for finite windows. The SSE2 forms of both are in
// kendall_pair_loop_sse2.cpp.
#include <cmath>
#include <cstdint>

#include "measures/kendall_counts.h"
#include "measures/kendall_pair_rule.h"
#include "measures/window.h"

namespace duostat {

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

}  // namespace duostat
