// Counting by sorting: with the pairs ordered by x, ties broken by y, a pair
// of positions i < j is discordant exactly when y_i > y_j, so the discordant
// pairs are the inversions of the y sequence, counted while merge-sorting it.
// The tied pairs come from runs of equal values:
//   xTied      pairs with equal x        (runs of x in the pair order)
//   yTied      pairs with equal y        (runs of y once y is sorted)
//   bothTied   pairs equal in x and in y (runs of (x, y) in the pair order)
// and with P = n(n - 1)/2 pairs and D inversions,
//   xUntied = P - xTied,  yUntied = P - yTied,
//   concordance = (P - xTied - yTied + bothTied) - 2 D,
// the untied pairs being concordant or discordant. For finite values these
// are the direct loop's counts: equality and order by comparison, +0 equal
// to -0, in both.

#include "measures/kendall_merge_count.h"

#include <cstdint>
#include <cstdlib>

namespace duostat {
namespace {

struct ValuePair {
    double x;
    double y;
};

// Runs this short are sorted by insertion before merging starts.
constexpr std::int32_t INSERTION_RUN = 16;

// `ifOne` when `condition` is 1, `ifZero` when it is 0, by arithmetic on
// the bits, so that the compiler has no branch to make of it.
inline std::int32_t Select(std::int32_t condition, std::int32_t ifOne, std::int32_t ifZero) {
    return ifZero ^ ((ifZero ^ ifOne) & -condition);
}

// The orders sorted by: pairs by x, ties by y; values by value. Comparisons
// only, so +0 and -0 are equal.
inline std::int32_t Before(const ValuePair& a, const ValuePair& b) {
    return (a.x < b.x) | ((a.x == b.x) & (a.y < b.y));
}
inline std::int32_t Before(double a, double b) { return a < b; }

// The run width of the next merge pass: twice this one, or n once a single
// run remains to be formed. Never overflows for n < 2^31.
inline std::int32_t NextWidth(std::int32_t width, std::int32_t n) { return width <= n / 2 ? 2 * width : n; }

// Sorts from[start .. end) by insertion; returns the number of positions
// i < j whose elements are in the wrong order (each element moved past
// another is one such pair).
template <class T>
std::int64_t InsertionSort(T* values, std::int32_t start, std::int32_t end) {
    std::int64_t inversions = 0;
    for (std::int32_t j = start + 1; j < end; ++j) {
        const T v = values[j];
        std::int32_t i = j;
        for (; i > start && Before(v, values[i - 1]); --i) values[i] = values[i - 1];
        values[i] = v;
        inversions += j - i;
    }
    return inversions;
}

// Merges the sorted runs from[start .. mid) and from[mid .. end) into
// to[start .. end), the left element first among equals, and returns the
// number of pairs (left element, right element) in the wrong order:
// for each right element, the left elements after it in the result.
//
// Without a branch on the data: each step copies the smaller head and
// advances its index arithmetically. Runs of equal length are merged from
// both ends at once, the smallest elements forward and the largest
// backward, h steps each for 2h elements; the two chains of steps are
// independent, and neither can pass the end of a run within h steps.
template <class T>
std::int64_t MergeRuns(const T* from, T* to, std::int32_t start, std::int32_t mid, std::int32_t end) {
    std::int64_t inversions = 0;
    std::int32_t i = start, j = mid, out = start;
    if (mid - start == end - mid) {
        std::int32_t iBack = mid - 1, jBack = end - 1, outBack = end - 1;
        for (std::int32_t step = mid - start; step > 0; --step) {
            // Forward: a right head is placed before the mid - i left
            // elements not yet placed forward.
            const std::int32_t right = Before(from[j], from[i]);
            to[out++] = from[Select(right, j, i)];
            inversions += Select(right, mid - i, 0);
            j += right;
            i += 1 - right;
            // Backward: a right element is placed after the left elements
            // already placed backward, all of them greater.
            const std::int32_t left = Before(from[jBack], from[iBack]);
            to[outBack--] = from[Select(left, iBack, jBack)];
            inversions += Select(left, 0, mid - 1 - iBack);
            iBack -= left;
            jBack -= 1 - left;
        }
        return inversions;
    }
    while (i < mid && j < end) {
        const std::int32_t right = Before(from[j], from[i]);
        to[out++] = from[Select(right, j, i)];
        inversions += Select(right, mid - i, 0);
        j += right;
        i += 1 - right;
    }
    while (i < mid) to[out++] = from[i++];
    while (j < end) to[out++] = from[j++];
    return inversions;
}

// Sorts values[0 .. n) with `spare` (n elements) as the other buffer of the
// merges, adding to `inversions` the number of positions i < j whose
// elements are in the wrong order. Returns whichever buffer holds the result.
template <class T>
T* MergeSort(T* values, T* spare, std::int32_t n, std::int64_t& inversions) {
    std::int64_t count = 0;
    for (std::int32_t start = 0, end = 0; start < n; start = end) {
        end = n - start < INSERTION_RUN ? n : start + INSERTION_RUN;
        count += InsertionSort(values, start, end);
    }
    T* from = values;
    T* to = spare;
    for (std::int32_t width = INSERTION_RUN; width < n; width = NextWidth(width, n)) {
        for (std::int32_t start = 0, end = 0; start < n; start = end) {
            const std::int32_t mid = n - start < width ? n : start + width;
            end = n - mid < width ? n : mid + width;
            count += MergeRuns(from, to, start, mid, end);
        }
        T* const swap = from;
        from = to;
        to = swap;
    }
    inversions += count;
    return from;
}

// t(t - 1)/2 for each run of a tie, summed as the runs end.
inline std::int64_t TiedPairs(std::int64_t run) { return run * (run - 1) / 2; }

void* HeapAllocate(std::size_t bytes, void*) { return std::malloc(bytes); }
void HeapRelease(void* block, void*) { std::free(block); }

}  // namespace

ScratchAllocator HeapScratch() {
    const ScratchAllocator heap = {HeapAllocate, HeapRelease, nullptr};
    return heap;
}

bool CountPairsByMerging(const Window& w, const ScratchAllocator& scratch, PairCounts& counts) {
    const std::int32_t n = w.n;
    // Two buffers of n pairs: the pairs and the merges' other buffer, which
    // later holds the y values and their merges' other buffer.
    if (static_cast<std::size_t>(n) > SIZE_MAX / (2 * sizeof(ValuePair))) return false;
    void* block = scratch.allocate(2 * sizeof(ValuePair) * static_cast<std::size_t>(n), scratch.context);
    if (block == nullptr) return false;
    ValuePair* const first = static_cast<ValuePair*>(block);
    ValuePair* const second = first + n;

    for (std::int32_t k = 0; k < n; ++k) {
        first[k].x = WindowX(w, k);
        first[k].y = WindowY(w, k);
    }
    std::int64_t pairOrderInversions = 0;  // not needed: the order is only the way to y's
    ValuePair* const sorted = MergeSort(first, second, n, pairOrderInversions);

    std::int64_t xTied = 0;
    std::int64_t bothTied = 0;
    std::int64_t xRun = 1;
    std::int64_t bothRun = 1;
    double* const ys = reinterpret_cast<double*>(sorted == first ? second : first);
    ys[0] = sorted[0].y;
    for (std::int32_t k = 1; k < n; ++k) {
        const bool sameX = sorted[k].x == sorted[k - 1].x;
        const bool sameBoth = sameX & (sorted[k].y == sorted[k - 1].y);
        if (!sameX) xTied += TiedPairs(xRun);
        if (!sameBoth) bothTied += TiedPairs(bothRun);
        xRun = sameX ? xRun + 1 : 1;
        bothRun = sameBoth ? bothRun + 1 : 1;
        ys[k] = sorted[k].y;
    }
    xTied += TiedPairs(xRun);
    bothTied += TiedPairs(bothRun);

    // The pair order is no longer needed: its buffer becomes the y merges'.
    std::int64_t discordant = 0;
    double* const ySpare = reinterpret_cast<double*>(sorted);
    const double* const ySorted = MergeSort(ys, ySpare, n, discordant);

    std::int64_t yTied = 0;
    std::int64_t yRun = 1;
    for (std::int32_t k = 1; k < n; ++k) {
        const bool sameY = ySorted[k] == ySorted[k - 1];
        if (!sameY) yTied += TiedPairs(yRun);
        yRun = sameY ? yRun + 1 : 1;
    }
    yTied += TiedPairs(yRun);
    scratch.release(block, scratch.context);

    const std::int64_t pairs = static_cast<std::int64_t>(n) * (n - 1) / 2;
    counts.concordance = (pairs - xTied - yTied + bothTied) - 2 * discordant;
    counts.xUntied = pairs - xTied;
    counts.yUntied = pairs - yTied;
    return true;
}

}  // namespace duostat
