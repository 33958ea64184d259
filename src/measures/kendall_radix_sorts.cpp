// Kendall's pair counts of a finite window by two stable radix sorts on
// integer keys that order as the values do (+0 and -0 one key): the pairs
// by y, which also gives each y its rank among the distinct y values and
// the runs of y; then those (x, rank of y) by x, so that ties in x stay in
// the order of y. The inversions of the ranks in that order, 32-bit
// integers, are the discordant pairs (kendall_inversions.h): counted by a
// merge sort, or with a tree of counts when the ranks are at most
// RANK_TREE_MAX_RANKS. The radix sorts' passes take fewer steps than
// merging the pairs from about a thousand values on.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "measures/kendall_counts.h"
#include "measures/kendall_inversions.h"
#include "measures/kendall_rank_tree.h"
#include "measures/window.h"
#include "support/double_bits.h"

namespace duostat {
namespace {

// A radix sort's element: the key sorted by and a value carried along.
struct KeyedValue {
    std::uint64_t key;
    std::uint64_t carried;
};

static_assert(2 * sizeof(KeyedValue) == SORTING_BYTES_PER_VALUE, "two buffers of n keyed values fill the block");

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
    const std::uint64_t bits = BitsOf(v + 0.0);  // -0 + 0 is +0; every other value is kept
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

}  // namespace

PairCounts CountPairsByRadixSorts(const Window& w, void* block) {
    const std::int32_t n = w.n;
    KeyedValue* const first = static_cast<KeyedValue*>(block);
    KeyedValue* const second = first + n;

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
    const std::int64_t discordant = yRank <= RANK_TREE_MAX_RANKS
                                        ? CountInversionsOfFewRanks(ranks, spare, n, static_cast<std::uint32_t>(yRank))
                                        : CountInversions(ranks, spare, n);

    return CountsFromTies(n, xRuns.Total(), yTied, bothRuns.Total(), discordant);
}

}  // namespace duostat
