// Helpers of the Kendall suites: a window over whole arrays, the fastest
// finite pair loop and a comparison of pair counts.
#ifndef DUOSTAT_KENDALL_SUPPORT_H
#define DUOSTAT_KENDALL_SUPPORT_H

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "measures/kendall_counts.h"
#include "measures/window.h"

namespace duostat_test {

// A window of all n pairs, as TakeWindow would locate it in arrays of n
// values. The window points into the vectors, which must outlive it.
inline duostat::Window WindowOf(const std::vector<double>& x, bool xForward, const std::vector<double>& y,
                                bool yForward) {
    const std::int32_t n = static_cast<std::int32_t>(x.size());
    duostat::Window w;
    w.xBase = xForward ? x.data() : x.data() + n - 1;
    w.yBase = yForward ? y.data() : y.data() + n - 1;
    w.xStep = xForward ? 1 : -1;
    w.yStep = yForward ? 1 : -1;
    w.n = n;
    return w;
}
// A window over temporaries would point at freed memory.
duostat::Window WindowOf(std::vector<double>&&, bool, const std::vector<double>&, bool) = delete;
duostat::Window WindowOf(const std::vector<double>&, bool, std::vector<double>&&, bool) = delete;

// The finite pair loop in its fastest form on this target: the SSE2 one
// where there is SSE2. The suites prove it equal to the general loop on
// windows of every kind; on long finite windows it stands in for that loop.
inline duostat::PairCounts FinitePairLoop(const duostat::Window& w) {
#if defined(DUOSTAT_HAVE_SSE2)
    return duostat::CountPairsFiniteSse2(w);
#else
    return duostat::CountPairsFiniteScalar(w);
#endif
}

inline ::testing::AssertionResult SameCounts(const duostat::PairCounts& actual, const duostat::PairCounts& expected) {
    if (actual.concordance == expected.concordance && actual.xUntied == expected.xUntied &&
        actual.yUntied == expected.yUntied)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "counts (" << actual.concordance << ", " << actual.xUntied << ", "
                                         << actual.yUntied << "), expected (" << expected.concordance << ", "
                                         << expected.xUntied << ", " << expected.yUntied << ")";
}

}  // namespace duostat_test

#endif
