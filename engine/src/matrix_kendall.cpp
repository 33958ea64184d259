// Kendall's pair counts of two columns, by a Fenwick tree over the second
// column's ranks or by a merge sort of them in the first column's order.

#include "matrix_kendall.h"

#include <algorithm>
#include <cstdint>

namespace duostat_engine {
namespace {

// A Fenwick tree of counts over ranks 0 .. size - 1 (node i + 1 for rank i).
inline void Insert(std::int32_t* tree, std::int32_t size, std::int32_t rank) {
    for (std::int32_t i = rank + 1; i <= size; i += i & -i) ++tree[i];
}

// How many inserted ranks are at most `rank`.
inline std::int32_t AtMost(const std::int32_t* tree, std::int32_t rank) {
    std::int32_t count = 0;
    for (std::int32_t i = rank + 1; i > 0; i -= i & -i) count += tree[i];
    return count;
}

// The counts from Nd and Tab (see KendallPairCounts).
duostat::PairCounts CountsOf(const KendallColumn& a, const KendallColumn& b, std::int64_t rows, std::int64_t opposite,
                             std::int64_t tiedBoth) {
    const std::int64_t pairs = rows * (rows - 1) / 2;
    const std::int64_t untied = pairs - a.ties.pairs - b.ties.pairs + tiedBoth;
    return {untied - 2 * opposite, pairs - a.ties.pairs, pairs - b.ties.pairs};
}

// The merge passes begin from runs of four values, each sorted by a
// network of compare-exchanges and its inversions counted from its six
// pairs: cheaper than two passes of merges of single values and pairs.
constexpr std::int64_t FIRST_RUN = 4;

// Orders a <= b without a branch.
inline void CompareExchange(std::int32_t& a, std::int32_t& b) {
    const std::int32_t low = std::min(a, b);
    b = std::max(a, b);
    a = low;
}

// Sorts v[0 .. n), n at most FIRST_RUN, and returns its inversions (the
// pairs i < j with v[i] > v[j]).
std::int64_t FirstRunInversions(std::int32_t* v, std::int64_t n) {
    if (n < FIRST_RUN) {
        std::int64_t inversions = 0;
        for (std::int64_t i = 0; i < n; ++i) {
            for (std::int64_t j = i + 1; j < n; ++j) inversions += v[i] > v[j];
        }
        std::sort(v, v + n);
        return inversions;
    }
    std::int32_t a = v[0], b = v[1], c = v[2], d = v[3];
    const std::int64_t inversions = std::int64_t{a > b} + (a > c) + (a > d) + (b > c) + (b > d) + (c > d);
    CompareExchange(a, b);
    CompareExchange(c, d);
    CompareExchange(a, c);
    CompareExchange(b, d);
    CompareExchange(b, c);
    v[0] = a;
    v[1] = b;
    v[2] = c;
    v[3] = d;
    return inversions;
}

// Merges the sorted runs left[0 .. nl) and right[0 .. nr) into out and
// returns the pairs of a left value greater than a right value, by
// counting for each right value the left values above it. The merge runs
// from both ends at once, two independent chains of work in one loop: the
// front takes the smaller value (the left one when equal) into out's first
// half and counts, for a right value it takes, the left values it has not
// yet taken (all above it); the back takes the larger value (the right one
// when equal) into the second half and counts, for a right value it takes,
// the left values it has taken (all above it, while those not yet taken are
// at most it). Equal values are never counted. A run the front or back has
// used up reads as a value it never takes. The choices are made without a
// branch, which comparisons of random ranks would mispredict half the time.
std::int64_t MergeInversions(const std::int32_t* left, std::int64_t nl, const std::int32_t* right, std::int64_t nr,
                             std::int32_t* out) {
    constexpr std::int32_t ABOVE = INT32_MAX;  // above every rank
    constexpr std::int32_t BELOW = -1;         // below every rank
    const std::int64_t total = nl + nr;
    std::int64_t i = 0;       // the front's next left value
    std::int64_t j = 0;       // the front's next right value
    std::int64_t iBack = nl;  // one past the back's next left value
    std::int64_t jBack = nr;  // one past the back's next right value
    std::int32_t* front = out;
    std::int32_t* back = out + total;
    std::int64_t inversions = 0;
    const auto frontStep = [&] {
        const std::int32_t x = i < nl ? left[i] : ABOVE;
        const std::int32_t y = j < nr ? right[j] : ABOVE;
        // All ones when the right value goes first, else zero.
        const std::int64_t rightFirst = -static_cast<std::int64_t>(y < x);
        *front++ = x ^ ((x ^ y) & static_cast<std::int32_t>(rightFirst));
        inversions += (nl - i) & rightFirst;
        i += 1 + rightFirst;
        j -= rightFirst;
    };
    const auto backStep = [&](std::int32_t x, std::int32_t y) {
        // All ones when the left value goes last, else zero.
        const std::int64_t leftLast = -static_cast<std::int64_t>(x > y);
        *--back = y ^ ((x ^ y) & static_cast<std::int32_t>(leftLast));
        inversions += (nl - iBack) & ~leftLast;
        iBack += leftLast;
        jBack -= 1 + leftLast;
    };
    // After fewer than min(nl, nr) steps from either end neither run is used
    // up, so the first steps read without checking (every step of two runs
    // of equal length, as all but the last merge of a pass are).
    const std::int64_t unchecked = std::min(nl, nr);
    std::int64_t step = 0;
    for (; step < unchecked; ++step) {
        const std::int32_t x = left[i];
        const std::int32_t y = right[j];
        const std::int64_t rightFirst = -static_cast<std::int64_t>(y < x);
        *front++ = x ^ ((x ^ y) & static_cast<std::int32_t>(rightFirst));
        inversions += (nl - i) & rightFirst;
        i += 1 + rightFirst;
        j -= rightFirst;
        backStep(left[iBack - 1], right[jBack - 1]);
    }
    for (; step < total / 2; ++step) {
        frontStep();
        backStep(iBack > 0 ? left[iBack - 1] : BELOW, jBack > 0 ? right[jBack - 1] : BELOW);
    }
    if (total % 2 == 1) frontStep();
    return inversions;
}

// One merge of two runs of equal length within a pass, as in
// MergeInversions but by positions in the pass's buffers: the left run is
// from[start .. middle), the right one from[middle .. middle + width).
struct EqualMerge {
    std::int64_t front;       // the front's next left value
    std::int64_t frontRight;  // the front's next right value
    std::int64_t back;        // one past the back's next left value
    std::int64_t backRight;   // one past the back's next right value
    std::int64_t middle;
    std::int64_t inversions;
};

inline EqualMerge StartEqualMerge(std::int64_t start, std::int64_t width) {
    return {start, start + width, start + width, start + 2 * width, start + width, 0};
}

// One step from each end; neither run is used up before `width` steps.
inline void EqualMergeStep(const std::int32_t* from, std::int32_t* to, EqualMerge& m) {
    const std::int32_t x = from[m.front];
    const std::int32_t y = from[m.frontRight];
    const std::int64_t rightFirst = -static_cast<std::int64_t>(y < x);
    to[m.front + m.frontRight - m.middle] = x ^ ((x ^ y) & static_cast<std::int32_t>(rightFirst));
    m.inversions += (m.middle - m.front) & rightFirst;
    m.front += 1 + rightFirst;
    m.frontRight -= rightFirst;
    const std::int32_t u = from[m.back - 1];
    const std::int32_t w = from[m.backRight - 1];
    const std::int64_t leftLast = -static_cast<std::int64_t>(u > w);
    to[m.back + m.backRight - m.middle - 1] = w ^ ((u ^ w) & static_cast<std::int32_t>(leftLast));
    m.inversions += (m.middle - m.back) & ~leftLast;
    m.back += leftLast;
    m.backRight -= 1 + leftLast;
}

// Merges the runs of `width` values of from[0 .. n) pairwise into to. Two
// merges of equal runs go side by side in one loop, four independent
// chains of loads and comparisons where one merge has two.
std::int64_t MergePass(const std::int32_t* from, std::int32_t* to, std::int64_t n, std::int64_t width) {
    std::int64_t inversions = 0;
    std::int64_t begin = 0;
    for (; begin + 4 * width <= n; begin += 4 * width) {
        EqualMerge first = StartEqualMerge(begin, width);
        EqualMerge second = StartEqualMerge(begin + 2 * width, width);
        for (std::int64_t step = 0; step < width; ++step) {
            EqualMergeStep(from, to, first);
            EqualMergeStep(from, to, second);
        }
        inversions += first.inversions + second.inversions;
    }
    for (std::int64_t start = begin; start < n; start += 2 * width) {
        const std::int64_t middle = std::min(start + width, n);
        const std::int64_t end = std::min(start + 2 * width, n);
        inversions += MergeInversions(from + start, middle - start, from + middle, end - middle, to + start);
    }
    return inversions;
}

// The inversions of v[0 .. n) by a bottom-up merge sort, each pass one
// sequential sweep from one buffer into the other; v and spare (both of n
// values) are overwritten. Every chunk takes the same number of passes (a
// short last chunk's later passes copy it), so all of them end in the same
// buffer.
std::int64_t SortedInversions(std::int32_t* v, std::int32_t* spare, std::int64_t n) {
    std::int64_t inversions = 0;
    bool inSpare = false;
    for (std::int64_t chunk = 0; chunk < n; chunk += KENDALL_MERGE_CHUNK) {
        const std::int64_t length = std::min(KENDALL_MERGE_CHUNK, n - chunk);
        for (std::int64_t start = 0; start < length; start += FIRST_RUN) {
            inversions += FirstRunInversions(v + chunk + start, std::min(FIRST_RUN, length - start));
        }
        std::int32_t* from = v + chunk;
        std::int32_t* to = spare + chunk;
        inSpare = false;
        for (std::int64_t width = FIRST_RUN; width < std::min(KENDALL_MERGE_CHUNK, n); width *= 2) {
            inversions += MergePass(from, to, length, width);
            std::swap(from, to);
            inSpare = !inSpare;
        }
    }
    std::int32_t* from = inSpare ? spare : v;
    std::int32_t* to = inSpare ? v : spare;
    for (std::int64_t width = KENDALL_MERGE_CHUNK; width < n; width *= 2) {
        inversions += MergePass(from, to, n, width);
        std::swap(from, to);
    }
    return inversions;
}

// Sorts a run of equal a values' b ranks: short runs, the usual ones, by
// insertion, without the general sort's set-up.
void SortRun(std::int32_t* v, std::int64_t n) {
    if (n > 16) {
        std::sort(v, v + n);
        return;
    }
    for (std::int64_t i = 1; i < n; ++i) {
        const std::int32_t x = v[i];
        std::int64_t j = i;
        for (; j > 0 && v[j - 1] > x; --j) v[j] = v[j - 1];
        v[j] = x;
    }
}

}  // namespace

duostat::PairCounts KendallPairCountsByTree(const std::int32_t* aOrder, const KendallColumn& a, const KendallColumn& b,
                                            std::int64_t rows, KendallScratch& scratch) {
    const std::int32_t size = b.distinct;
    scratch.tree.assign(static_cast<std::size_t>(size) + 1, 0);
    scratch.seen.assign(static_cast<std::size_t>(size), 0);
    std::int32_t* tree = scratch.tree.data();
    std::int32_t* seen = scratch.seen.data();
    const std::int32_t* order = aOrder;
    const std::int32_t* aRanks = a.ranks.data();
    const std::int32_t* bRanks = b.ranks.data();
    std::int64_t opposite = 0;
    std::int64_t tiedBoth = 0;
    std::int64_t inserted = 0;
    std::int64_t start = 0;
    while (start < rows) {
        const std::int32_t aRank = aRanks[order[start]];
        std::int64_t end = start + 1;
        while (end < rows && aRanks[order[end]] == aRank) ++end;
        if (end - start == 1) {
            const std::int32_t rank = bRanks[order[start]];
            opposite += inserted - AtMost(tree, rank);
            Insert(tree, size, rank);
        } else {
            // A run of equal a values: its b ranks are counted against the
            // rows before the run only, and each member ties in both with
            // the members before it that share its b rank.
            for (std::int64_t p = start; p < end; ++p) {
                const std::int32_t rank = bRanks[order[p]];
                opposite += inserted - AtMost(tree, rank);
                tiedBoth += seen[rank]++;
            }
            for (std::int64_t p = start; p < end; ++p) {
                Insert(tree, size, bRanks[order[p]]);
                seen[bRanks[order[p]]] = 0;
            }
        }
        inserted += end - start;
        start = end;
    }
    return CountsOf(a, b, rows, opposite, tiedBoth);
}

duostat::PairCounts KendallPairCountsByMerge(const std::int32_t* aOrder, const KendallColumn& a, const KendallColumn& b,
                                             std::int64_t rows, KendallScratch& scratch) {
    scratch.sequence.resize(static_cast<std::size_t>(rows));
    scratch.spare.resize(static_cast<std::size_t>(rows));
    std::int32_t* sequence = scratch.sequence.data();
    const std::int32_t* aRanks = a.ranks.data();
    const std::int32_t* bRanks = b.ranks.data();
    for (std::int64_t p = 0; p < rows; ++p) sequence[p] = bRanks[aOrder[p]];
    // Within a run of equal a values no pair is of opposite order: the run's
    // b ranks are put in ascending order, which leaves no inversion inside
    // it and brings equal b ranks together for the pairs tied in both.
    std::int64_t tiedBoth = 0;
    if (a.distinct < rows) {
        std::int64_t start = 0;
        while (start < rows) {
            const std::int32_t aRank = aRanks[aOrder[start]];
            std::int64_t end = start + 1;
            while (end < rows && aRanks[aOrder[end]] == aRank) ++end;
            if (end - start > 1) {
                SortRun(sequence + start, end - start);
                std::int64_t same = 0;
                for (std::int64_t p = start + 1; p < end; ++p) {
                    same = sequence[p] == sequence[p - 1] ? same + 1 : 0;
                    tiedBoth += same;
                }
            }
            start = end;
        }
    }
    const std::int64_t opposite = SortedInversions(sequence, scratch.spare.data(), rows);
    return CountsOf(a, b, rows, opposite, tiedBoth);
}

duostat::PairCounts KendallPairCounts(const std::int32_t* aOrder, const KendallColumn& a, const KendallColumn& b,
                                      std::int64_t rows, KendallScratch& scratch) {
    if (rows >= KENDALL_MERGE_MIN_ROWS) return KendallPairCountsByMerge(aOrder, a, b, rows, scratch);
    return KendallPairCountsByTree(aOrder, a, b, rows, scratch);
}

}  // namespace duostat_engine
