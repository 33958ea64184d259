// Runs every fast way of computing a measure's statistics next to its plain
// twin on one window and aborts unless they agree to the bit:
//
// - Spearman's rank sums (two tie sums and D): the bucket path and, for
//   windows of up to COUNTING_LIMIT pairs, the counting, against the sorting
//   that defines them, for windows without NaN; the choice that the export
//   makes for every window with a NaN and every window of up to twice the
//   counting limit (beyond, it is the bucket path);
// - Kendall's three pair counts, for windows without NaN or infinity: the
//   scalar and the SSE2 finite pair loops and the count by merging against
//   the general pair loop (windows of up to PAIR_LOOP_LIMIT pairs), and
//   beyond that, up to LONG_PAIR_LOOP_LIMIT pairs, the count by merging
//   against the direct loop and the export's choice against the count by
//   merging; for windows with a NaN or an infinity, the choice against the
//   general loop.
//
// The window lives in buffers that are kept from input to input (grown when
// needed, never mapped anew), so a run covers thousands of inputs a second.
//
// Input layout:
//   byte 0      bit 0: x read forward; bit 1: y read forward; bits 2-3: how
//               values continue once the input is used up (0 any bits, 1 ten
//               small integers, 2 the special values, 3 a trend with ties);
//               bits 4-7: the size class
//   bytes 1-2   the window size n: 2 + (little-endian uint16 modulo the
//               class's longest size less one)
//   then        the values x[0], y[0], x[1], y[1], ..., by the tags of the
//               call fuzzer: 0x00-0x3f a small integer, 0x40-0x5f a special
//               value, 0x60-0x7f a signed byte times a power of two, 0x80-0xff
//               the eight bytes that follow as the double's bits
#include <cfloat>
#include <cinttypes>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "bits.h"
#include "input_source.h"
#include "measures/kendall_counts.h"
#include "measures/kendall_merge_count.h"
#include "measures/spearman_ranks.h"
#include "measures/window.h"

namespace {

using duostat_test::Bits;
using duostat_test::FromBits;

// The longest window of each size class (bits 4-7 of byte 0): short windows
// are common, since they run fast and most of what can go wrong shows in
// them; one class in sixteen reaches the deeper levels of the buckets.
constexpr std::int32_t LONGEST_OF_CLASS[16] = {8, 8, 12, 12, 16, 16, 24, 24, 32, 32, 48, 64, 96, 128, 200, 520};
constexpr std::int32_t COUNTING_LIMIT = 128;
constexpr std::int32_t PAIR_LOOP_LIMIT = 64;
constexpr std::int32_t LONG_PAIR_LOOP_LIMIT = 200;

const double SPECIAL_VALUES[32] = {
    std::numeric_limits<double>::quiet_NaN(),
    -std::numeric_limits<double>::quiet_NaN(),
    FromBits(0x7FF0000000000001ull),  // signalling NaN
    FromBits(0xFFF8000000000123ull),  // negative NaN with a payload
    std::numeric_limits<double>::infinity(),
    -std::numeric_limits<double>::infinity(),
    0.0,
    -0.0,
    std::numeric_limits<double>::denorm_min(),
    -std::numeric_limits<double>::denorm_min(),
    FromBits(0x000FFFFFFFFFFFFFull),  // largest subnormal
    DBL_MIN,
    -DBL_MIN,
    DBL_MAX,
    -DBL_MAX,
    1e308,
    -1e300,
    1e200,
    1e154,
    -1e155,
    1e-154,
    1e-160,
    1e-300,
    9007199254740992.0,  // 2^53
    9007199254740994.0,
    1e16,
    0.1,
    1.0000000000000002,
    0.30000000000000004,
    1.0 / 3.0,
    -0.5,
    1.0,
};

// A value once the input is used up, in the way byte 0 chose.
double Continued(duostat_fuzz::InputSource& source, int how, std::int32_t position) {
    const std::uint64_t r = source.Generated();
    switch (how) {
    case 0:
        return FromBits(r);
    case 1:
        return static_cast<double>(r % 10);
    case 2:
        return SPECIAL_VALUES[r % 32];
    default:
        return std::floor(position / 4.0) + static_cast<double>(r % 3);
    }
}

// Buffers kept for the whole run: the window, the copies each path works on,
// and the merge count's scratch block.
struct Buffers {
    std::vector<double> x, y, xCopy, yCopy;
    std::vector<double> scratch;
};

Buffers& Kept() {
    static Buffers buffers;
    return buffers;
}

void* KeptScratch(std::size_t bytes, void*) {
    std::vector<double>& block = Kept().scratch;
    if (block.size() * sizeof(double) < bytes) block.resize(bytes / sizeof(double) + 1);
    return block.data();
}

void KeepScratch(void*, void*) {}

[[noreturn]] void Fail(const char* what, std::int32_t n, std::uint64_t got, std::uint64_t want) {
    std::fprintf(stderr, "%s differs for n = %" PRId32 ": %016" PRIx64 " instead of %016" PRIx64 "\n", what, n, got,
                 want);
    std::abort();
}

void ExpectSame(const char* what, std::int32_t n, double got, double want) {
    if (Bits(got) != Bits(want)) Fail(what, n, Bits(got), Bits(want));
}

void ExpectSameCounts(const char* what, std::int32_t n, const duostat::PairCounts& got,
                      const duostat::PairCounts& want) {
    if (got.concordance != want.concordance) Fail(what, n, got.concordance, want.concordance);
    if (got.xUntied != want.xUntied) Fail(what, n, got.xUntied, want.xUntied);
    if (got.yUntied != want.yUntied) Fail(what, n, got.yUntied, want.yUntied);
}

// The window over the kept buffers, in the direction of each flag.
duostat::Window WindowOver(Buffers& b, bool xForward, bool yForward, std::int32_t n) {
    duostat::Window w;
    w.xBase = xForward ? b.x.data() : b.x.data() + (n - 1);
    w.yBase = yForward ? b.y.data() : b.y.data() + (n - 1);
    w.xStep = xForward ? 1 : -1;
    w.yStep = yForward ? 1 : -1;
    w.n = n;
    return w;
}

using RankPath = duostat::RankSums (*)(const duostat::Window&, double*, double*);

void CheckSpearman(Buffers& b, bool xForward, bool yForward, std::int32_t n) {
    const duostat::Window w = WindowOver(b, xForward, yForward, n);
    for (std::int32_t k = 0; k < n; ++k) {
        b.xCopy[k] = duostat::WindowX(w, k);
        b.yCopy[k] = duostat::WindowY(w, k);
    }
    const duostat::RankSums plain = duostat::RankSumsBySorting(b.xCopy.data(), b.yCopy.data(), n);
    const bool nan = duostat::HoldsNaN(b.x.data(), n) || duostat::HoldsNaN(b.y.data(), n);
    struct Named {
        const char* what;
        RankPath path;
        bool applies;
    } const paths[] = {
        // Past twice the counting limit the choice is the bucket path again.
        {"Spearman's choice", duostat::ComputeRankSums, nan || n <= 2 * duostat::RANK_COUNTING_MAX_WINDOW},
        {"Spearman's buckets", duostat::RankSumsByBuckets, !nan},
        {"Spearman's counting", duostat::RankSumsByCounting, !nan && n <= COUNTING_LIMIT},
    };
    for (const Named& p : paths) {
        if (!p.applies) continue;
        // The copies are free again: each path may use them as its scratch.
        const duostat::RankSums fast = p.path(w, b.xCopy.data(), b.yCopy.data());
        ExpectSame(p.what, n, fast.squaredDiffSum, plain.squaredDiffSum);
        ExpectSame(p.what, n, fast.xTieSum, plain.xTieSum);
        ExpectSame(p.what, n, fast.yTieSum, plain.yTieSum);
    }
}

void CheckKendall(Buffers& b, bool xForward, bool yForward, std::int32_t n) {
    const duostat::Window w = WindowOver(b, xForward, yForward, n);
    const duostat::ScratchAllocator kept = {KeptScratch, KeepScratch, nullptr};
    const bool shortWindow = n <= PAIR_LOOP_LIMIT;
    if (!duostat::WindowIsFinite(w)) {
        if (shortWindow)
            ExpectSameCounts("Kendall's choice", n, duostat::CountPairs(w, kept), duostat::CountPairsGeneral(w));
        return;
    }
    duostat::PairCounts merged;
    if (!duostat::CountPairsByMerging(w, kept, merged)) std::abort();  // the kept block is always there
    if (!shortWindow) {
        // The general loop takes too long here, under the fuzzer's tracing
        // of every comparison; the SSE2 loop, compared with it on short
        // windows, stands in for it.
        if (n <= LONG_PAIR_LOOP_LIMIT)
            ExpectSameCounts("Kendall's merge count", n, merged, duostat::CountPairsDirect(w));
        if (n >= duostat::MERGE_COUNT_MIN_WINDOW && n <= LONG_PAIR_LOOP_LIMIT)
            ExpectSameCounts("Kendall's choice", n, duostat::CountPairs(w, kept), merged);
        return;
    }
    const duostat::PairCounts plain = duostat::CountPairsGeneral(w);
    ExpectSameCounts("Kendall's merge count", n, merged, plain);
    ExpectSameCounts("Kendall's scalar finite loop", n, duostat::CountPairsFiniteScalar(w), plain);
#if defined(DUOSTAT_HAVE_SSE2)
    ExpectSameCounts("Kendall's SSE2 finite loop", n, duostat::CountPairsFiniteSse2(w), plain);
#endif
    // Below the merge limit the choice is the loop just compared.
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    duostat_fuzz::InputSource source(data, size);
    const std::uint8_t options = source.Byte();
    const bool xForward = (options & 1) != 0;
    const bool yForward = (options & 2) != 0;
    const int continuation = (options >> 2) & 3;
    const std::int32_t longest = LONGEST_OF_CLASS[options >> 4];
    const std::uint32_t sizeBytes = source.Byte() | static_cast<std::uint32_t>(source.Byte()) << 8;
    const std::int32_t n = 2 + static_cast<std::int32_t>(sizeBytes % (longest - 1));

    Buffers& b = Kept();
    if (b.x.size() < static_cast<std::size_t>(n)) {
        b.x.resize(n);
        b.y.resize(n);
        b.xCopy.resize(n);
        b.yCopy.resize(n);
    }
    for (std::int32_t k = 0; k < n; ++k) {
        const bool fromInput = !source.Exhausted();
        b.x[k] = fromInput ? source.Value(SPECIAL_VALUES) : Continued(source, continuation, k);
        b.y[k] = !source.Exhausted() ? source.Value(SPECIAL_VALUES) : Continued(source, continuation, k + 1);
    }
    CheckSpearman(b, xForward, yForward, n);
    CheckKendall(b, xForward, yForward, n);
    return 0;
}
