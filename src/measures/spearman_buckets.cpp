// Spearman's rank sums of a window without NaN by distributing the values
// into buckets by value. A range of the window's values is mapped onto K
// buckets by
//   bucket(v) = floor((v / 2 - low / 2) * K / (high / 2 - low / 2)),
// clamped to 0 .. K - 1, with low and high the range's extremes clamped to
// finite values (halved, so that no difference overflows). Every step is a
// rounded IEEE operation and rounding is monotone, so v <= w gives
// bucket(v) <= bucket(w) in any rounding mode: equal values (-0 and +0
// included) share a bucket, and every value in an earlier bucket is smaller.
// The rank of a value is then the number of values in the buckets before its
// own plus its rank within its bucket, which is found the same way, level by
// level, until a bucket is short (ranked by counting) or holds equal values.
// A bucket that four levels have not split (values whose spacing the map
// cannot resolve, such as powers of two reaching down to the subnormals) is
// heap-sorted by comparison.
//
// The window is read in place, each series in memory order; the first
// scratch array holds the indices in bucket order and the space to
// distribute them through, the second x's twice ranks by index and the top
// level's counts. Each index carries its bucket number in its upper bits
// from counting to placing, so that the values are read once per level to
// place them: positions come only from the counts, whatever the values.
// Twice a midrank is an integer below 2^19, formed in 32 bits; 4 D
// and the tie sums are integers below 2^53 for windows of at most
// RANK_SUMS_EXACT_MAX_WINDOW values, so they are added up exactly in
// doubles, in any order (and without 64-bit integer work on 32-bit targets).
#include <cfloat>
#include <cstdint>
#include <cstring>

#include "measures/spearman_ranks.h"
#include "support/target.h"

namespace duostat {
namespace {

using Word = std::uint32_t;

// An index of the window fits below bit 18 (RANK_SUMS_EXACT_MAX_WINDOW <
// 2^18); the bucket number of its current level sits above.
constexpr int INDEX_BITS = 18;
constexpr Word INDEX_MASK = (Word{1} << INDEX_BITS) - 1;
static_assert(RANK_SUMS_EXACT_MAX_WINDOW <= INDEX_MASK + 1, "window indices fit in their bits");

// Buckets at most per level: at the top, where the counts live in the
// second scratch array's free half, and below, where they live on the
// stack (1 KB a level); and at most one per this many values of a range.
constexpr std::int32_t MAX_TOP_BUCKETS = 1 << (32 - INDEX_BITS);
constexpr std::int32_t MAX_LOWER_BUCKETS = 256;
constexpr std::int32_t VALUES_PER_BUCKET = 2;
// Ranges of at most this many values are ranked by counting.
constexpr std::int32_t SHORT_RANGE = 16;
// Levels of distribution before a range is sorted by comparison.
constexpr int MAX_LEVELS = 4;

// One series of the window in memory order, whatever its direction (ranks
// do not depend on the order): the value of index k is values[k].
struct Series {
    const double* values;
};

inline double ValueAt(const Series& s, Word entry) { return s.values[entry & INDEX_MASK]; }

// The map of a range's values onto its buckets (see the top).
struct BucketMap {
    double halfLow;
    double scale;
    double last;
};

inline Word BucketOf(const BucketMap& m, double value) {
    double t = (0.5 * value - m.halfLow) * m.scale;
    t = t < m.last ? t : m.last;
    t = t > 0.0 ? t : 0.0;
    return static_cast<Word>(t);
}

inline BucketMap MapOnto(double low, double high, std::int32_t buckets) {
    low = low > -DBL_MAX ? low : -DBL_MAX;
    high = high < DBL_MAX ? high : DBL_MAX;
    BucketMap m;
    m.halfLow = 0.5 * low;
    const double spread = 0.5 * high - m.halfLow;
    // A spread of 0 or a subnormal one would give an infinite scale, and
    // 0 * infinity a NaN.
    const double scale = buckets / spread;
    m.scale = scale <= DBL_MAX ? scale : DBL_MAX;
    m.last = buckets - 1;
    return m;
}

// Places the range's entries in bucket order, each tagged with its bucket:
// counted in place, then placed through `spare` and copied back. Leaves in
// counts[b] the end of bucket b.
void Distribute(const Series& s, Word* order, Word* spare, Word* counts, std::int32_t t, const BucketMap& map,
                std::int32_t buckets) {
    std::memset(counts, 0, sizeof(Word) * buckets);
    for (std::int32_t k = 0; k < t; ++k) {
        const Word bucket = BucketOf(map, ValueAt(s, order[k]));
        order[k] = (order[k] & INDEX_MASK) | bucket << INDEX_BITS;
        ++counts[bucket];
    }
    Word position = 0;
    for (std::int32_t b = 0; b < buckets; ++b) {
        const Word size = counts[b];
        counts[b] = position;
        position += size;
    }
    for (std::int32_t k = 0; k < t; ++k) spare[counts[order[k] >> INDEX_BITS]++] = order[k];
    std::memcpy(order, spare, sizeof(Word) * t);
}

// What ranking one series adds up: the tie sum, and for the second series
// 4 D against the first one's twice ranks, which the first writes by index.
// The y value at index k pairs with the x value at index k when both series
// run the same way, and with the one at index n - 1 - k (`last` - k) when
// they run opposite ways. (One routine for both series, told apart by
// `second`: the branch is the same for every value of a series.)
struct Ranking {
    Series series;
    Word* twiceRanks;
    bool second;
    bool mirrored;
    Word last;
    double ties;
    double quadrupleD;

    void Rank(Word entry, std::int32_t twiceRank) {
        Word index = entry & INDEX_MASK;
        if (second) {
            index = mirrored ? last - index : index;
            const double difference = static_cast<std::int32_t>(twiceRanks[index]) - twiceRank;
            quadrupleD += difference * difference;
        } else {
            twiceRanks[index] = static_cast<Word>(twiceRank);
        }
    }

    // A run of t equal values, which `offset` values of the window lie
    // below: twice its midrank is 2 offset + t + 1.
    void RankRun(const Word* order, std::int32_t t, std::int32_t offset) {
        const double run = t;
        ties += (run * run) * run - run;
        for (std::int32_t k = 0; k < t; ++k) Rank(order[k], 2 * offset + t + 1);
    }
};

// Twice the rank of each of a short range's values is 2 smaller + equal + 1,
// where `smaller` counts the values below it in the whole window: the
// `offset` values before the range and those below it within. Each value's
// equal count adds equal^2 - 1 to the tie sum, t^3 - t over a run of t. The
// values are gathered first, so that the counting reads them from the stack.
void RankByCounting(const Word* order, std::int32_t t, std::int32_t offset, Ranking& ranking) {
    double values[SHORT_RANGE];
    for (std::int32_t i = 0; i < t; ++i) values[i] = ValueAt(ranking.series, order[i]);
    for (std::int32_t i = 0; i < t; ++i) {
        const double value = values[i];
        std::int32_t smaller = 0, equal = 0;
        for (std::int32_t j = 0; j < t; ++j) {
            smaller += values[j] < value;
            equal += values[j] == value;
        }
        ranking.ties += equal * equal - 1;
        ranking.Rank(order[i], 2 * (offset + smaller) + equal + 1);
    }
}

// Moves order[root] down the heap order[0 .. size - 1] (largest value on
// top) until neither child holds a larger value.
void SiftDown(const Series& s, Word* order, std::int32_t root, std::int32_t size) {
    const Word entry = order[root];
    const double value = ValueAt(s, entry);
    for (;;) {
        std::int32_t child = 2 * root + 1;
        if (child >= size) break;
        if (child + 1 < size && ValueAt(s, order[child]) < ValueAt(s, order[child + 1])) ++child;
        if (!(value < ValueAt(s, order[child]))) break;
        order[root] = order[child];
        root = child;
    }
    order[root] = entry;
}

// The range sorted by comparison, then ranked run by run: a heap sort,
// which needs no recursion and keeps its indices in the range whatever the
// comparisons say.
void RankBySorting(Word* order, std::int32_t t, std::int32_t offset, Ranking& ranking) {
    const Series& s = ranking.series;
    for (std::int32_t root = t / 2 - 1; root >= 0; --root) SiftDown(s, order, root, t);
    for (std::int32_t size = t - 1; size > 0; --size) {
        const Word largest = order[0];
        order[0] = order[size];
        order[size] = largest;
        SiftDown(s, order, 0, size);
    }
    for (std::int32_t start = 0; start < t;) {
        const double value = ValueAt(s, order[start]);
        std::int32_t end = start + 1;
        while (end < t && ValueAt(s, order[end]) == value) ++end;
        ranking.RankRun(order + start, end - start, offset + start);
        start = end;
    }
}

void RankLowerRange(Word* order, Word* spare, std::int32_t t, std::int32_t offset, int level, Ranking& ranking);

// Ranks the values of the window indices order[0 .. t - 1] (more than
// SHORT_RANGE of them), which `offset` values of the window lie below;
// spare[0 .. t - 1] is free, counts holds maxBuckets.
void RankRange(Word* order, Word* spare, Word* counts, std::int32_t maxBuckets, std::int32_t t, std::int32_t offset,
               int level, Ranking& ranking) {
    const Series& s = ranking.series;
    double low = ValueAt(s, order[0]), high = low;
    for (std::int32_t k = 1; k < t; ++k) {
        const double value = ValueAt(s, order[k]);
        low = value < low ? value : low;
        high = value > high ? value : high;
    }
    if (low == high) {
        ranking.RankRun(order, t, offset);
        return;
    }
    if (level == MAX_LEVELS) {
        RankBySorting(order, t, offset, ranking);
        return;
    }
    std::int32_t buckets = t / VALUES_PER_BUCKET;
    buckets = buckets < maxBuckets ? buckets : maxBuckets;
    Distribute(s, order, spare, counts, t, MapOnto(low, high, buckets), buckets);
    Word begin = 0;
    for (std::int32_t b = 0; b < buckets; ++b) {
        const Word end = counts[b];
        const std::int32_t size = static_cast<std::int32_t>(end - begin);
        if (size == 1)
            ranking.Rank(order[begin], 2 * (offset + begin) + 2);
        else if (size <= SHORT_RANGE)
            RankByCounting(order + begin, size, offset + begin, ranking);
        else
            RankLowerRange(order + begin, spare + begin, size, offset + begin, level + 1, ranking);
        begin = end;
    }
}

// A level below the top, with its counts on the stack for as long as its
// buckets are being ranked; out of line, so that they do not stay on the
// stack of the level above while the levels below run.
DUOSTAT_NOINLINE void RankLowerRange(Word* order, Word* spare, std::int32_t t, std::int32_t offset, int level,
                                     Ranking& ranking) {
    Word counts[MAX_LOWER_BUCKETS];
    RankRange(order, spare, counts, MAX_LOWER_BUCKETS, t, offset, level, ranking);
}

// Ranks the whole series, its top level's counts in `counts` (n words).
void RankSeries(Word* order, Word* spare, Word* counts, std::int32_t n, Ranking& ranking) {
    for (std::int32_t k = 0; k < n; ++k) order[k] = static_cast<Word>(k);
    if (n <= SHORT_RANGE)
        RankByCounting(order, n, 0, ranking);
    else
        RankRange(order, spare, counts, n < MAX_TOP_BUCKETS ? n : MAX_TOP_BUCKETS, n, 0, 0, ranking);
}

}  // namespace

RankSums RankSumsByBuckets(const Window& w, double* xScratch, double* yScratch) {
    const std::int32_t n = w.n;
    Word* order = reinterpret_cast<Word*>(xScratch);
    Word* spare = order + n;
    Word* twiceRanks = reinterpret_cast<Word*>(yScratch);
    Word* counts = twiceRanks + n;
    const bool mirrored = w.xStep != w.yStep;
    const Word last = static_cast<Word>(n - 1);
    Ranking x = {{LowestOf(w.xBase, w.xStep, n)}, twiceRanks, false, mirrored, last, 0.0, 0.0};
    RankSeries(order, spare, counts, n, x);
    Ranking y = {{LowestOf(w.yBase, w.yStep, n)}, twiceRanks, true, mirrored, last, 0.0, 0.0};
    RankSeries(order, spare, counts, n, y);
    return {x.ties, y.ties, 0.25 * y.quadrupleD};
}

}  // namespace duostat
