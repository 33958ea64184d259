// Spearman's rank sums of a window without NaN by radix sorting: each value
// becomes a 64-bit key whose unsigned order is the values' order (equal keys
// exactly for equal values, one key for -0 and +0), the pairs are sorted by
// the x keys with an in-place most-significant-digit radix sort (American
// flag sort) carrying the y keys, the x keys are replaced by twice their
// midranks, the pairs are sorted by the y keys carrying those, and the y
// ranks and D follow in one pass. Twice a midrank, 2 D and the tie sums are
// integers, formed exactly and turned into doubles once.
//
// Memory: the two scratch arrays, reused as arrays of keys, and a stack of at
// most 8 levels of 256 bucket ends (about 8 KB), since every level consumes
// 8 bits of the 64 bits where the keys of its range may still differ.
#include <cstdint>
#include <cstring>

#include "measures/spearman_ranks.h"

namespace duostat {
namespace {

using Key = std::uint64_t;

constexpr Key SIGN_BIT = Key{1} << 63;
constexpr int MAX_DIGIT_BITS = 8;
constexpr int MAX_BUCKETS = 1 << MAX_DIGIT_BITS;
// Ranges of at most this many pairs are finished by straight insertion.
constexpr std::int32_t RADIX_INSERTION_MAX = 16;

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

void InsertionSort(Key* keys, Key* companion, std::int32_t n) {
    for (std::int32_t p = 1; p < n; ++p) {
        const Key key = keys[p];
        const Key value = companion[p];
        std::int32_t q = p;
        for (; q > 0 && keys[q - 1] > key; --q) {
            keys[q] = keys[q - 1];
            companion[q] = companion[q - 1];
        }
        keys[q] = key;
        companion[q] = value;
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

// Sorts keys[0 .. n - 1] ascending, companion alongside. Equal keys may end
// in any order: they get one rank. Each level distributes by the highest
// bits in which the range's keys differ, so a bucket's keys differ only
// below its digit: at most 64 / (bits of the narrowest digit) levels, each
// of a few words of stack (the bucket tables live only while distributing).
void RadixSort(Key* keys, Key* companion, std::int32_t n) {
    if (n <= RADIX_INSERTION_MAX) {
        InsertionSort(keys, companion, n);
        return;
    }
    Key differ = 0;
    for (std::int32_t k = 1; k < n; ++k) differ |= keys[k] ^ keys[0];
    if (differ == 0) return;
    const int high = HighestBit(differ);
    int bits = DigitBits(n);
    if (bits > high + 1) bits = high + 1;
    const int shift = high + 1 - bits;
    Distribute(keys, companion, n, shift, bits);
    // With the lowest bits in the digit every bucket holds equal keys.
    if (shift == 0) return;
    // The buckets are the runs of equal digit.
    const Key mask = (Key{1} << bits) - 1;
    for (std::int32_t s = 0; s < n;) {
        const int digit = Digit(keys[s], shift, mask);
        std::int32_t e = s + 1;
        while (e < n && Digit(keys[e], shift, mask) == digit) ++e;
        if (e - s > 1) RadixSort(keys + s, companion + s, e - s);
        s = e;
    }
}

// Replaces the ascending keys by twice their midranks (the sum of the first
// and last position of their run, counted from 1) and returns the tie sum.
std::int64_t StoreTwiceRanks(Key* keys, std::int32_t n) {
    std::int64_t ties = 0;
    for (std::int32_t s = 0; s < n;) {
        const Key value = keys[s];
        std::int32_t e = s + 1;
        while (e < n && keys[e] == value) ++e;
        const Key twiceRank = static_cast<Key>(s) + 1 + static_cast<Key>(e);
        for (std::int32_t k = s; k < e; ++k) keys[k] = twiceRank;
        const std::int64_t t = e - s;
        ties += t * t * t - t;
        s = e;
    }
    return ties;
}

// For the ascending keys with the other series' twice ranks alongside: the
// tie sum of the keys, and 4 D in quadrupleD.
std::int64_t RankAgainst(const Key* keys, const Key* twiceRanks, std::int32_t n, std::int64_t& quadrupleD) {
    std::int64_t ties = 0;
    std::int64_t sum = 0;
    for (std::int32_t s = 0; s < n;) {
        const Key value = keys[s];
        std::int32_t e = s + 1;
        while (e < n && keys[e] == value) ++e;
        const std::int64_t twiceRank = static_cast<std::int64_t>(s) + 1 + e;
        for (std::int32_t k = s; k < e; ++k) {
            const std::int64_t difference = static_cast<std::int64_t>(twiceRanks[k]) - twiceRank;
            sum += difference * difference;
        }
        const std::int64_t t = e - s;
        ties += t * t * t - t;
        s = e;
    }
    quadrupleD = sum;
    return ties;
}

}  // namespace

RankSums RankSumsByRadixSort(double* xScratch, double* yScratch, std::int32_t n) {
    StoreKeys(xScratch, n);
    StoreKeys(yScratch, n);
    Key* x = reinterpret_cast<Key*>(xScratch);
    Key* y = reinterpret_cast<Key*>(yScratch);
    RadixSort(x, y, n);
    const std::int64_t xTies = StoreTwiceRanks(x, n);
    RadixSort(y, x, n);
    std::int64_t quadrupleD;
    const std::int64_t yTies = RankAgainst(y, x, n, quadrupleD);
    return {static_cast<double>(xTies), static_cast<double>(yTies), 0.25 * static_cast<double>(quadrupleD)};
}

}  // namespace duostat
