// The three pair counts behind Kendall's tau-b, and the routines that form
// them over a window. Every routine here gives the same three integers for
// the windows it accepts; they differ only in speed.
#ifndef DUOSTAT_MEASURES_KENDALL_COUNTS_H
#define DUOSTAT_MEASURES_KENDALL_COUNTS_H

#include <cstdint>

#include "measures/window.h"
#include "numeric/count_as_double.h"

namespace duostat {

// Over the n(n - 1)/2 unordered pairs of window positions:
//   concordance  +1 for each untied pair whose differences have the same
//                sign, -1 for every other untied pair;
//   xUntied      pairs whose x values differ, or whose product of
//                differences is a NaN;
//   yUntied      the same for y.
// A pair is untied when the product of its two differences is non-zero or a
// NaN. The differences and their product are taken as if formed without
// overflow or underflow: for finite values only the signs of the exact
// differences matter. A NaN value, two equal infinities, or an infinite
// difference against a zero one make the product a NaN, and such a pair
// counts as untied and of opposite order. Sixty-four bits hold the counts of
// every window a 32-bit length allows.
struct PairCounts {
    std::int64_t concordance;
    std::int64_t xUntied;
    std::int64_t yUntied;
};

struct ScratchAllocator;

// What Kendall returns for the clamped `output` (0 .. 3) of a window of n
// values with these counts:
//   0  tau = C / (sqrt(X) sqrt(Y)), the roots taken separately; not clamped,
//      and 0/0, a NaN, when either series has no spread;
//   1  its Fisher transform;
//   2  Erfc(|z| / 1.4142136), the two-sided normal probability of z;
//   3  z = tau / sqrt((4n + 10) / (9n (n - 1))), its normal score.
double KendallFromCounts(const PairCounts& counts, std::int32_t n, int output);

// The counts as Kendall forms them: windows of at least
// MERGE_COUNT_MIN_WINDOW values that hold no NaN or infinity are counted by
// merging (CountPairsByMerging) with memory from `scratch`; all others, and
// those whose memory cannot be had, by the direct pair loop. Every path
// gives the same counts.
PairCounts CountPairs(const Window& window, const ScratchAllocator& scratch);

// Below this many values the direct loop is the faster.
constexpr std::int32_t MERGE_COUNT_MIN_WINDOW = 192;

// True when no value of the window is a NaN or an infinity.
bool WindowIsFinite(const Window& window);

// The counts by the fastest direct pair loop that applies to the window:
// n(n - 1)/2 pair visits, nothing allocated, copied or sorted.
PairCounts CountPairsDirect(const Window& window);

// Direct pair loop for any window, NaN and infinities included. Branch-free.
PairCounts CountPairsGeneral(const Window& window);

// Direct pair loop for a window without NaN or infinity (WindowIsFinite):
// the signs of the differences from comparisons alone. Branch-free.
PairCounts CountPairsFiniteScalar(const Window& window);

#if defined(DUOSTAT_HAVE_SSE2)
// The same counts as CountPairsFiniteScalar, two pairs per step with SSE2.
PairCounts CountPairsFiniteSse2(const Window& window);

// The same counts as CountPairsGeneral for any window, two pairs per step
// with SSE2.
PairCounts CountPairsGeneralSse2(const Window& window);
#endif

}  // namespace duostat

#endif
