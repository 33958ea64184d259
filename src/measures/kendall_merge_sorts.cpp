// Kendall's pair counts of a finite window by two merge sorts: the pairs by
// x, ties by y; then y in that order, counting its inversions, which are
// the discordant pairs (kendall_inversions.h). Fewer passes over a shorter
// window than the radix sorts take.
#include <cstdint>

#include "measures/kendall_counts.h"
#include "measures/kendall_inversions.h"
#include "measures/window.h"

namespace duostat {
namespace {

// The order of the pairs: by x, ties by y, by comparison (+0 equals -0).
struct ValuePair {
    double x;
    double y;
};
inline std::int32_t Before(const ValuePair& a, const ValuePair& b) {
    return (a.x < b.x) | ((a.x == b.x) & (a.y < b.y));
}
static_assert(2 * sizeof(ValuePair) == SORTING_BYTES_PER_VALUE, "two buffers of n pairs fill the block");

}  // namespace

PairCounts CountPairsByMergeSorts(const Window& w, void* block) {
    const std::int32_t n = w.n;
    ValuePair* const first = static_cast<ValuePair*>(block);
    ValuePair* const second = first + n;
    for (std::int32_t k = 0; k < n; ++k) {
        first[k].x = WindowX(w, k);
        first[k].y = WindowY(w, k);
    }
    // The pair order's own inversions are not needed: it is only the way to y's.
    CountInversions(first, second, n);
    const ValuePair* const sorted = SortedBuffer(first, second, n);

    TieRuns xRuns, bothRuns;
    double* const ys = reinterpret_cast<double*>(sorted == first ? second : first);
    ys[0] = sorted[0].y;
    for (std::int32_t k = 1; k < n; ++k) {
        const bool sameX = sorted[k].x == sorted[k - 1].x;
        xRuns.Next(sameX);
        bothRuns.Next(sameX & (sorted[k].y == sorted[k - 1].y));
        ys[k] = sorted[k].y;
    }

    // The pair order is no longer needed: its buffer becomes the y merges'.
    double* const ySpare = reinterpret_cast<double*>(const_cast<ValuePair*>(sorted));
    const std::int64_t discordant = CountInversions(ys, ySpare, n);
    const double* const ySorted = SortedBuffer(ys, ySpare, n);
    TieRuns yRuns;
    for (std::int32_t k = 1; k < n; ++k) yRuns.Next(ySorted[k] == ySorted[k - 1]);
    return CountsFromTies(n, xRuns.Total(), yRuns.Total(), bothRuns.Total(), discordant);
}

}  // namespace duostat
