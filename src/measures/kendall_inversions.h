// What both counts by sorting share: the inversions of a sequence counted
// while merge-sorting it, the tied pairs of sorted runs, and the three
// counts from those.
// With the pairs ordered by x, ties broken by y, a pair of positions i < j
// is discordant exactly when y_i > y_j, so the discordant pairs are the
// inversions of the y sequence. The tied pairs come from runs of equal
// values:
//   xTied      pairs with equal x        (runs of x in the pair order)
//   yTied      pairs with equal y        (runs of y once y is sorted)
//   bothTied   pairs equal in x and in y (runs of (x, y) in the pair order)
// and with P = n(n - 1)/2 pairs and D inversions,
//   xUntied = P - xTied,  yUntied = P - yTied,
//   concordance = (P - xTied - yTied + bothTied) - 2 D,
// the untied pairs being concordant or discordant. The merges take no
// branch on the data.
#ifndef DUOSTAT_MEASURES_KENDALL_INVERSIONS_H
#define DUOSTAT_MEASURES_KENDALL_INVERSIONS_H

#include <cstdint>

#include "measures/kendall_counts.h"
#include "support/target.h"

namespace duostat {
// Internal linkage: each source that includes this compiles its own copy
// into its own code, as if written there, rather than one copy shared
// between sources that the linker places apart from all of them.
namespace {

// Runs this short are sorted by insertion before merging starts.
constexpr std::int32_t INSERTION_RUN = 16;

// `ifOne` when `condition` is 1, `ifZero` when it is 0, by arithmetic on
// the bits, so that the compiler has no branch to make of it.
inline std::int32_t Select(std::int32_t condition, std::int32_t ifOne, std::int32_t ifZero) {
    return ifZero ^ ((ifZero ^ ifOne) & -condition);
}

// The orders of ranks and of values: ascending, by comparison, so that +0
// and -0 are equal. The element types of other orders bring their own.
inline std::int32_t Before(std::uint32_t a, std::uint32_t b) { return a < b; }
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

// One merge of two sorted runs, from[i ..) and from[j ..), the left run
// ending before `mid`, taken from both ends at once: the smallest elements
// forward into to[out ..), the largest backward into to[.. outBack], h steps
// each for runs of h elements. Without a branch on the data: each step
// copies the smaller (or larger) head and advances its index
// arithmetically; the two chains of steps are independent, and neither can
// pass the end of a run within h steps. `inversions` gains the number of
// pairs (left element, right element) in the wrong order.
struct TwoEndedMerge {
    std::int32_t i, j, out, iBack, jBack, outBack, mid;

    TwoEndedMerge(std::int32_t start, std::int32_t middle, std::int32_t end)
        : i(start), j(middle), out(start), iBack(middle - 1), jBack(end - 1), outBack(end - 1), mid(middle) {}

    template <class T>
    inline void Step(const T* from, T* to, std::int64_t& inversions) {
        // Forward: a right head is placed before the mid - i left elements
        // not yet placed forward.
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
};

// Merges the sorted runs from[start .. mid) and from[mid .. end) into
// to[start .. end), the left element first among equals, and returns the
// number of pairs (left element, right element) in the wrong order:
// for each right element, the left elements after it in the result.
template <class T>
std::int64_t MergeRuns(const T* from, T* to, std::int32_t start, std::int32_t mid, std::int32_t end) {
    std::int64_t inversions = 0;
    if (mid - start == end - mid) {
        TwoEndedMerge merge(start, mid, end);
        for (std::int32_t step = mid - start; step > 0; --step) merge.Step(from, to, inversions);
        return inversions;
    }
    std::int32_t i = start, j = mid, out = start;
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

#if defined(DUOSTAT_HAVE_SIXTEEN_REGISTERS)
// Two merges of runs of `width` elements, from[start .. start + 2 width)
// and the 2 width elements after it, step by step together: four
// independent chains of steps, where one merge has two. Only with sixteen
// registers for the four chains; with eight, as on 32-bit x86, the second
// merge only moves the indices to the stack.
template <class T>
std::int64_t MergeTwoRunPairs(const T* from, T* to, std::int32_t start, std::int32_t width) {
    std::int64_t inversions = 0;
    TwoEndedMerge first(start, start + width, start + 2 * width);
    TwoEndedMerge second(start + 2 * width, start + 3 * width, start + 4 * width);
    for (std::int32_t step = width; step > 0; --step) {
        first.Step(from, to, inversions);
        second.Step(from, to, inversions);
    }
    return inversions;
}
#endif

// Sorts values[0 .. n) with `spare` (n elements) as the other buffer of the
// merges; returns the number of positions i < j whose elements are in the
// wrong order.
template <class T>
std::int64_t CountInversions(T* values, T* spare, std::int32_t n) {
    std::int64_t count = 0;
    for (std::int32_t start = 0, end = 0; start < n; start = end) {
        end = n - start < INSERTION_RUN ? n : start + INSERTION_RUN;
        count += InsertionSort(values, start, end);
    }
    T* from = values;
    T* to = spare;
    for (std::int32_t width = INSERTION_RUN; width < n; width = NextWidth(width, n)) {
        std::int32_t start = 0;
#if defined(DUOSTAT_HAVE_SIXTEEN_REGISTERS)
        // Whole groups of four runs two merges at a time, as long as 4 width
        // elements remain (width <= n / 4, so 4 width cannot overflow).
        if (width <= n / 4)
            for (; n - start >= 4 * width; start += 4 * width) count += MergeTwoRunPairs(from, to, start, width);
#endif
        for (std::int32_t end = 0; start < n; start = end) {
            const std::int32_t mid = n - start < width ? n : start + width;
            end = n - mid < width ? n : mid + width;
            count += MergeRuns(from, to, start, mid, end);
        }
        T* const swap = from;
        from = to;
        to = swap;
    }
    return count;
}

// The buffer that holds the sorted elements once CountInversions has sorted
// n of them from `values` with `spare`: each merge pass moves them across.
template <class T>
T* SortedBuffer(T* values, T* spare, std::int32_t n) {
    bool inSpare = false;
    for (std::int32_t width = INSERTION_RUN; width < n; width = NextWidth(width, n)) inSpare = !inSpare;
    return inSpare ? spare : values;
}

// The tied pairs among sorted values, t(t - 1)/2 for each run of t equal
// ones, summed as the runs end: Next(same) for each value after the first,
// with `same` telling whether it equals the one before.
struct TieRuns {
    std::int64_t tied = 0;
    std::int64_t run = 1;

    static std::int64_t Pairs(std::int64_t t) { return t * (t - 1) / 2; }
    void Next(bool same) {
        if (!same) tied += Pairs(run);
        run = same ? run + 1 : 1;
    }
    std::int64_t Total() const { return tied + Pairs(run); }
};

// The three counts from the tied pairs of x, of y and of both, and the
// inversions of y in the order of (x, y).
inline PairCounts CountsFromTies(std::int32_t n, std::int64_t xTied, std::int64_t yTied, std::int64_t bothTied,
                                 std::int64_t discordant) {
    const std::int64_t pairs = static_cast<std::int64_t>(n) * (n - 1) / 2;
    PairCounts counts;
    counts.concordance = (pairs - xTied - yTied + bothTied) - 2 * discordant;
    counts.xUntied = pairs - xTied;
    counts.yUntied = pairs - yTied;
    return counts;
}

}  // namespace
}  // namespace duostat

#endif
