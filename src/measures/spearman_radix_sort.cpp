// Spearman's rank sums of a window without NaN by radix sorting: each value
// becomes a 64-bit key whose unsigned order is the values' order (equal keys
// exactly for equal values, one key for -0 and +0). The pairs are
// partitioned by the x keys with an in-place most-significant-digit radix
// sort (American flag sort) carrying the y keys, until each bucket is short
// or holds equal keys; a bucket's ranks then follow from counting within it,
// since every smaller value lies in the buckets before it. The x keys are
// replaced by twice their midranks, and the same is done by the y keys
// carrying those, adding up 4 D on the way. Twice a midrank, 4 D and the tie
// sums are integers, formed exactly and turned into doubles once.
//
// Memory: the two scratch arrays, reused as arrays of keys, and a bounded
// stack: about 2 KB of bucket tables while one range is distributed, and a
// few words per level of at most 32 levels.
#include <cstdint>
#include <cstring>

#include "measures/spearman_ranks.h"
#include "numeric/count_as_double.h"

namespace duostat {
namespace {

using Key = std::uint64_t;

constexpr Key SIGN_BIT = Key{1} << 63;
constexpr int MAX_DIGIT_BITS = 8;
constexpr int MAX_BUCKETS = 1 << MAX_DIGIT_BITS;
// Ranges of at most this many pairs are ranked by counting.
constexpr std::int32_t RADIX_COUNTING_MAX = 8;

// Order-preserving key of a value that is not a NaN: positive values get the
// sign bit set, negative ones all bits inverted, so larger values have
// larger keys; -0 is first made +0.
inline Key OrderKey(double value) {
    Key bits;
    std::memcpy(&bits, &value, sizeof bits);
    if (bits == SIGN_BIT) bits = 0;
    return bits ^ ((Key{0} - (bits >> 63)) | SIGN_BIT);
}

inline void StoreKeys(double* values, std::int32_t n) {
    for (std::int32_t k = 0; k < n; ++k) {
        const Key key = OrderKey(values[k]);
        std::memcpy(values + k, &key, sizeof key);
    }
}

inline int HighestBit(Key bits) {
    int bit = 63;
    while ((bits >> bit) == 0) --bit;
    return bit;
}

// Width of the digit that a range of n pairs is distributed by: about as
// many buckets as a quarter of the pairs, so that short ranges do not pay
// for 256 empty buckets.
inline int DigitBits(std::int32_t n) {
    int bits = 1;
    while (bits < MAX_DIGIT_BITS && (std::int32_t{4} << bits) < n) ++bits;
    return bits;
}

inline int Digit(Key key, int shift, Key mask) { return static_cast<int>((key >> shift) & mask); }

// Moves every pair into the bucket of its digit (the `bits` bits of its key
// from bit `shift` up), buckets in ascending order of digit.
void Distribute(Key* keys, Key* companion, std::int32_t n, int shift, int bits) {
    const int buckets = 1 << bits;
    const Key mask = static_cast<Key>(buckets - 1);
    std::int32_t head[MAX_BUCKETS] = {};
    std::int32_t end[MAX_BUCKETS];
    for (std::int32_t k = 0; k < n; ++k) ++head[Digit(keys[k], shift, mask)];
    std::int32_t position = 0;
    for (int b = 0; b < buckets; ++b) {
        const std::int32_t size = head[b];
        head[b] = position;
        position += size;
        end[b] = position;
    }
    // Each pair picked up at the first unfilled place of bucket b is swapped
    // into its own bucket's first unfilled place until the pair in hand
    // belongs to b.
    for (int b = 0; b < buckets; ++b) {
        while (head[b] < end[b]) {
            Key key = keys[head[b]];
            Key value = companion[head[b]];
            for (int digit = Digit(key, shift, mask); digit != b; digit = Digit(key, shift, mask)) {
                const std::int32_t place = head[digit]++;
                const Key nextKey = keys[place];
                const Key nextValue = companion[place];
                keys[place] = key;
                companion[place] = value;
                key = nextKey;
                value = nextValue;
            }
            keys[head[b]] = key;
            companion[head[b]] = value;
            ++head[b];
        }
    }
}

// What the ranking of one series adds up: the tie sum, and for the second
// series 4 D against the first one's twice ranks.
struct RankTotals {
    std::int64_t ties;
    std::int64_t quadrupleD;
};

// Twice the rank of each of a range's n pairs is 2 smaller + equal + 1,
// where `smaller` counts the values below it in the whole window: the
// `offset` pairs before the range and those below it within. Equal values
// never fall in different ranges. Each pair's equal count adds
// equal^2 - 1 to the tie sum, t^3 - t over a run of t. The first series
// (AGAINST false) gets its twice ranks written over its keys; the second
// adds the square of the difference from the first one's twice rank that
// travels alongside as the companion.
template <bool AGAINST>
inline void Finish(Key* keys, const Key* companion, std::int32_t k, std::int64_t twiceRank, RankTotals& totals) {
    if (AGAINST) {
        const std::int64_t difference = static_cast<std::int64_t>(companion[k]) - twiceRank;
        totals.quadrupleD += difference * difference;
    } else {
        keys[k] = static_cast<Key>(twiceRank);
    }
}

// Ranks keys[0 .. n - 1], companion alongside, by partitioning them in
// place into buckets by the highest bits in which they differ, until a
// bucket is short enough to be ranked by counting or holds only equal
// keys. A bucket's keys then differ only below its digit: at most 32
// levels (every digit has at least 2 bits), each of a few words of stack;
// the bucket tables live only while distributing.
template <bool AGAINST>
void RankRange(Key* keys, Key* companion, std::int32_t n, std::int64_t offset, RankTotals& totals) {
    if (n <= RADIX_COUNTING_MAX) {
        std::int64_t twiceRanks[RADIX_COUNTING_MAX];
        for (std::int32_t i = 0; i < n; ++i) {
            std::int64_t smaller = 0, equal = 0;
            for (std::int32_t j = 0; j < n; ++j) {
                smaller += keys[j] < keys[i];
                equal += keys[j] == keys[i];
            }
            twiceRanks[i] = 2 * (offset + smaller) + equal + 1;
            totals.ties += equal * equal - 1;
        }
        for (std::int32_t i = 0; i < n; ++i) Finish<AGAINST>(keys, companion, i, twiceRanks[i], totals);
        return;
    }
    Key differ = 0;
    for (std::int32_t k = 1; k < n; ++k) differ |= keys[k] ^ keys[0];
    if (differ == 0) {
        const std::int64_t t = n;
        totals.ties += t * t * t - t;
        for (std::int32_t k = 0; k < n; ++k) Finish<AGAINST>(keys, companion, k, 2 * offset + t + 1, totals);
        return;
    }
    const int high = HighestBit(differ);
    int bits = DigitBits(n);
    if (bits > high + 1) bits = high + 1;
    const int shift = high + 1 - bits;
    Distribute(keys, companion, n, shift, bits);
    // The buckets are the runs of equal digit.
    const Key mask = (Key{1} << bits) - 1;
    for (std::int32_t s = 0; s < n;) {
        const int digit = Digit(keys[s], shift, mask);
        std::int32_t e = s + 1;
        while (e < n && Digit(keys[e], shift, mask) == digit) ++e;
        RankRange<AGAINST>(keys + s, companion + s, e - s, offset + s, totals);
        s = e;
    }
}

}  // namespace

RankSums RankSumsByRadixSort(double* xScratch, double* yScratch, std::int32_t n) {
    StoreKeys(xScratch, n);
    StoreKeys(yScratch, n);
    Key* x = reinterpret_cast<Key*>(xScratch);
    Key* y = reinterpret_cast<Key*>(yScratch);
    RankTotals xTotals = {0, 0}, yTotals = {0, 0};
    RankRange<false>(x, y, n, 0, xTotals);
    RankRange<true>(y, x, n, 0, yTotals);
    return {CountAsDouble(xTotals.ties), CountAsDouble(yTotals.ties),
            0.25 * CountAsDouble(yTotals.quadrupleD)};
}

}  // namespace duostat
