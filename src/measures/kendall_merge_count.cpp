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
//
// Two ways to the same counts, by window size:
// - below RADIX_MIN_WINDOW values, two merge sorts: the pairs by x, ties by
//   y; then y in that order, counting inversions;
// - from RADIX_MIN_WINDOW values, two stable radix sorts on integer keys
//   that order as the values do (+0 and -0 one key): the pairs by y, which
//   also gives each y its rank among the distinct y values and the runs of
//   y; then those (x, rank of y) by x, so that ties in x stay in the order
//   of y. The inversions are then counted on the ranks, 32-bit integers:
//   by a merge sort, or with a tree of counts when the ranks are few.
// The merges take no branch on the data; the radix sorts' passes take fewer
// steps than merging from about a thousand values on.

#include "measures/kendall_merge_count.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace duostat {
namespace {

// A radix sort's element: the key sorted by and a value carried along.
struct KeyedValue {
    std::uint64_t key;
    std::uint64_t carried;
};

// Runs this short are sorted by insertion before merging starts.
constexpr std::int32_t INSERTION_RUN = 16;

// The radix sorts take the keys in six digits, lowest first, three in each
// 32-bit half of the key (11, 11 and 10 bits), so that a 32-bit target finds
// every digit in one word. Each pass goes over the n elements and the 2,048
// values of its digit.
struct Digits {
    static constexpr int COUNT = 6;
    static constexpr int VALUES = 1 << 11;
    template <int D>
    static std::uint32_t Of(std::uint64_t key) {
        // The half first, then the digit within it: shifting the whole key
        // makes a 32-bit target shift across both halves.
        const std::uint32_t half = static_cast<std::uint32_t>(key >> (32 * (D / 3)));
        constexpr std::uint32_t MASK = D % 3 == 2 ? (1u << 10) - 1 : (1u << 11) - 1;
        return (half >> (11 * (D % 3))) & MASK;
    }
};

// An unsigned integer that orders as the finite double v does, with -0 and
// +0 the same key: the sign bit set on non-negative values, every bit
// inverted on negative ones.
inline std::uint64_t OrderKey(double v) {
    const double unsignedZero = v + 0.0;  // -0 + 0 is +0; every other value is kept
    std::uint64_t bits;
    std::memcpy(&bits, &unsignedZero, sizeof bits);
    const std::uint64_t negative = 0 - (bits >> 63);
    return bits ^ (negative | (std::uint64_t{1} << 63));
}

// One pass of a stable radix sort, by digit D: places the n elements of
// `from` into `to` by that digit, `count` holding how many keys have each of
// its values, and returns true; or, when the digit is the same in every key,
// places nothing and returns false. Either way `count` then holds the counts
// of the next digit.
template <int D>
bool RadixPass(const KeyedValue* from, KeyedValue* to, std::int32_t n, std::uint32_t* count, std::uint32_t* nextCount) {
    constexpr int NEXT = D + 1 < Digits::COUNT ? D + 1 : D;  // the last pass counts for nothing
    std::memset(nextCount, 0, Digits::VALUES * sizeof *nextCount);
    const bool place = count[Digits::Of<D>(from[0].key)] != static_cast<std::uint32_t>(n);
    if (place) {
        // The next place of each digit value, as a pointer: placing then
        // needs neither `to` nor a count in a register, which 32-bit x86
        // has too few of.
        KeyedValue* next[Digits::VALUES];
        KeyedValue* start = to;
        for (int v = 0; v < Digits::VALUES; ++v) {
            next[v] = start;
            start += count[v];
        }
        for (std::int32_t k = 0; k < n; ++k) {
            const std::uint64_t key = from[k].key;
            *next[Digits::Of<D>(key)]++ = from[k];
            ++nextCount[Digits::Of<NEXT>(key)];
        }
    } else if (D + 1 < Digits::COUNT) {
        for (std::int32_t k = 0; k < n; ++k) ++nextCount[Digits::Of<NEXT>(from[k].key)];
    }
    std::memcpy(count, nextCount, Digits::VALUES * sizeof *nextCount);
    return place;
}

// Sorts values[0 .. n) by key, stable, with `spare` (n elements) as the
// other buffer of the passes; `count` holds how many keys have each value
// of the lowest digit. Each pass counts the next digit while it places the
// elements by this one, and a digit that is the same in every key takes no
// pass. Returns whichever buffer holds the result.
KeyedValue* RadixSort(KeyedValue* values, KeyedValue* spare, std::int32_t n, std::uint32_t* count) {
    std::uint32_t nextCount[Digits::VALUES];
    KeyedValue* buffers[2] = {values, spare};
    int in = 0;
    static_assert(Digits::COUNT == 6, "one pass per digit below");
    in ^= RadixPass<0>(buffers[in], buffers[in ^ 1], n, count, nextCount);
    in ^= RadixPass<1>(buffers[in], buffers[in ^ 1], n, count, nextCount);
    in ^= RadixPass<2>(buffers[in], buffers[in ^ 1], n, count, nextCount);
    in ^= RadixPass<3>(buffers[in], buffers[in ^ 1], n, count, nextCount);
    in ^= RadixPass<4>(buffers[in], buffers[in ^ 1], n, count, nextCount);
    in ^= RadixPass<5>(buffers[in], buffers[in ^ 1], n, count, nextCount);
    return buffers[in];
}

// `ifOne` when `condition` is 1, `ifZero` when it is 0, by arithmetic on
// the bits, so that the compiler has no branch to make of it.
inline std::int32_t Select(std::int32_t condition, std::int32_t ifOne, std::int32_t ifZero) {
    return ifZero ^ ((ifZero ^ ifOne) & -condition);
}

// The orders sorted by: ranks and values by value; pairs by x, ties by y.
// Comparisons only, so +0 and -0 are equal.
struct ValuePair {
    double x;
    double y;
};
inline std::int32_t Before(std::uint32_t a, std::uint32_t b) { return a < b; }
inline std::int32_t Before(double a, double b) { return a < b; }
inline std::int32_t Before(const ValuePair& a, const ValuePair& b) {
    return (a.x < b.x) | ((a.x == b.x) & (a.y < b.y));
}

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

// Two merges at once need sixteen registers for their four chains; with
// eight, as on 32-bit x86, they only move the indices to the stack.
#if defined(__x86_64__) || defined(_M_X64) || defined(__aarch64__) || defined(_M_ARM64)
#define TWO_MERGES_AT_ONCE 1
#else
#define TWO_MERGES_AT_ONCE 0
#endif

// Two merges of runs of `width` elements, from[start .. start + 2 width)
// and the 2 width elements after it, step by step together: four
// independent chains of steps, where one merge has two.
#if TWO_MERGES_AT_ONCE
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
#if TWO_MERGES_AT_ONCE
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

// With at most this many distinct y values, the inversions of their ranks
// are counted with a tree of counts instead of by merging: 2 log2(ranks)
// steps per element rather than log2(n) passes.
constexpr std::uint32_t FEW_RANKS = 1024;

// The number of positions i < j with ranks[i] > ranks[j], for n ranks from
// 1 to `largest`, with `tree` (largest + 1 counts) as a binary indexed tree
// of the ranks seen so far: element j has j predecessors, of which those
// not above its rank are the tree's prefix count.
std::int64_t CountInversionsOfFewRanks(const std::uint32_t* ranks, std::uint32_t* tree, std::int32_t n,
                                       std::uint32_t largest) {
    std::memset(tree, 0, (static_cast<std::size_t>(largest) + 1) * sizeof *tree);
    std::int64_t inversions = 0;
    for (std::int32_t j = 0; j < n; ++j) {
        const std::uint32_t rank = ranks[j];
        std::uint32_t notAbove = 0;
        for (std::uint32_t i = rank; i > 0; i &= i - 1) notAbove += tree[i];
        inversions += static_cast<std::uint32_t>(j) - notAbove;
        for (std::uint32_t i = rank; i <= largest; i += i & (0 - i)) ++tree[i];
    }
    return inversions;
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
PairCounts CountsFromTies(std::int32_t n, std::int64_t xTied, std::int64_t yTied, std::int64_t bothTied,
                          std::int64_t discordant) {
    const std::int64_t pairs = static_cast<std::int64_t>(n) * (n - 1) / 2;
    PairCounts counts;
    counts.concordance = (pairs - xTied - yTied + bothTied) - 2 * discordant;
    counts.xUntied = pairs - xTied;
    counts.yUntied = pairs - yTied;
    return counts;
}

void* HeapAllocate(std::size_t bytes, void*) { return std::malloc(bytes); }
void HeapRelease(void* block, void*) { std::free(block); }

}  // namespace

ScratchAllocator HeapScratch() {
    const ScratchAllocator heap = {HeapAllocate, HeapRelease, nullptr};
    return heap;
}

namespace {

// The counts of a window of n >= 2 finite values by the radix sorts, with
// `first` and `second` two buffers of n keyed values each.
PairCounts CountByRadixSorts(const Window& w, KeyedValue* first, KeyedValue* second) {
    const std::int32_t n = w.n;

    // The pairs by y: the y keys sorted, the x keys carried.
    std::uint32_t count[Digits::VALUES];
    std::memset(count, 0, sizeof count);
    for (std::int32_t k = 0; k < n; ++k) {
        const std::uint64_t yKey = OrderKey(WindowY(w, k));
        first[k].key = yKey;
        first[k].carried = OrderKey(WindowX(w, k));
        ++count[Digits::Of<0>(yKey)];
    }
    const KeyedValue* const byY = RadixSort(first, second, n, count);

    // Ranks of y (equal values, equal ranks) and the runs of y; the x keys
    // become the keys, in the order of y.
    KeyedValue* const xKeyed = byY == first ? second : first;
    std::memset(count, 0, sizeof count);
    TieRuns yRuns;
    std::uint64_t yRank = 0;
    for (std::int32_t k = 0; k < n; ++k) {
        const std::int32_t sameY = k > 0 && byY[k].key == byY[k - 1].key;
        if (k > 0) yRuns.Next(sameY != 0);
        yRank += 1 - sameY;
        xKeyed[k].key = byY[k].carried;
        xKeyed[k].carried = yRank;
        ++count[Digits::Of<0>(byY[k].carried)];
    }
    const std::int64_t yTied = yRuns.Total();

    // The pairs by x, ties in the order of y; the runs of x and of (x, y).
    KeyedValue* const byX = RadixSort(xKeyed, xKeyed == first ? second : first, n, count);
    std::uint32_t* const ranks = reinterpret_cast<std::uint32_t*>(byX == first ? second : first);
    TieRuns xRuns, bothRuns;
    ranks[0] = static_cast<std::uint32_t>(byX[0].carried);
    for (std::int32_t k = 1; k < n; ++k) {
        const bool sameX = byX[k].key == byX[k - 1].key;
        xRuns.Next(sameX);
        bothRuns.Next(sameX & (byX[k].carried == byX[k - 1].carried));
        ranks[k] = static_cast<std::uint32_t>(byX[k].carried);
    }

    // The pair order is no longer needed: its buffer becomes the merges' or
    // the tree's (16 n bytes, at least 4 (yRank + 1)).
    std::uint32_t* const spare = reinterpret_cast<std::uint32_t*>(byX);
    const std::int64_t discordant = yRank <= FEW_RANKS
                                        ? CountInversionsOfFewRanks(ranks, spare, n, static_cast<std::uint32_t>(yRank))
                                        : CountInversions(ranks, spare, n);

    return CountsFromTies(n, xRuns.Total(), yTied, bothRuns.Total(), discordant);
}

// The same counts by merge sorts alone, which take fewer passes over a short
// window: the pairs sorted by x, ties by y; then y in that order, counting
// inversions.
PairCounts CountByMergeSorts(const Window& w, ValuePair* first, ValuePair* second) {
    const std::int32_t n = w.n;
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

}  // namespace

namespace {

// Runs `count` on the window with one block of 32 n bytes from `scratch`:
// two buffers of n keyed values (or of n pairs), the sorts' two; the ranks
// or the y values and their merges' other buffer later take their place.
template <class Count>
bool WithScratch(const Window& w, const ScratchAllocator& scratch, PairCounts& counts, Count count) {
    const std::int32_t n = w.n;
    static_assert(sizeof(KeyedValue) == sizeof(ValuePair), "both ways count in the same block");
    if (static_cast<std::size_t>(n) > SIZE_MAX / (2 * sizeof(KeyedValue))) return false;
    void* block = scratch.allocate(2 * sizeof(KeyedValue) * static_cast<std::size_t>(n), scratch.context);
    if (block == nullptr) return false;
    counts = count(w, block);
    scratch.release(block, scratch.context);
    return true;
}

PairCounts RadixSortsIn(const Window& w, void* block) {
    KeyedValue* const first = static_cast<KeyedValue*>(block);
    return CountByRadixSorts(w, first, first + w.n);
}

PairCounts MergeSortsIn(const Window& w, void* block) {
    ValuePair* const first = static_cast<ValuePair*>(block);
    return CountByMergeSorts(w, first, first + w.n);
}

}  // namespace

bool CountPairsByMergeSorts(const Window& w, const ScratchAllocator& scratch, PairCounts& counts) {
    return WithScratch(w, scratch, counts, MergeSortsIn);
}

bool CountPairsByRadixSorts(const Window& w, const ScratchAllocator& scratch, PairCounts& counts) {
    return WithScratch(w, scratch, counts, RadixSortsIn);
}

bool CountPairsByMerging(const Window& w, const ScratchAllocator& scratch, PairCounts& counts) {
    return WithScratch(w, scratch, counts, w.n >= RADIX_MIN_WINDOW ? RadixSortsIn : MergeSortsIn);
}

}  // namespace duostat
