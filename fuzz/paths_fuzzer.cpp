// Runs every fast way of computing a measure's statistics next to its plain
// twin on one window and aborts unless they agree to the bit:
//
// - Spearman's rank sums (two tie sums and D): the bucket path and, for
//   windows of up to COUNTING_LIMIT pairs, the counting, against the sorting
//   that defines them, for windows without NaN; the choice that the export
//   makes for every window with a NaN and every window of up to twice the
//   counting limit (beyond, it is the bucket path);
// - Kendall's three pair counts, for windows without NaN or infinity: the
//   scalar and the SSE2 finite pair loops, the SSE2 general loop and both
//   counts by sorting (merge sorts, radix sorts) against the general pair
//   loop (windows of up to PAIR_LOOP_LIMIT pairs), and beyond that, up to
//   LONG_PAIR_LOOP_LIMIT pairs, both counts by sorting and the export's
//   choice against the fastest finite loop; for windows with a NaN or an
//   infinity, the choice and the SSE2 general loop against the general
//   loop.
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
#include "special_values.h"
#include "measures/kendall_counts.h"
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

// A value once the input is used up, in the way byte 0 chose.
double Continued(duostat_fuzz::InputSource& source, int how, std::int32_t position) {
    const std::uint64_t r = source.Generated();
    switch (how) {
    case 0:
        return FromBits(r);
    case 1:
        return static_cast<double>(r % 10);
    case 2:
        return duostat_fuzz::SPECIAL_VALUES[r % 32];
    default:
        return std::floor(position / 4.0) + static_cast<double>(r % 3);
    }
}

// Buffers kept for the whole run: the window, the copies each path works on,
// and the scratch block of the counts by sorting.
struct Buffers {
    std::vector<double> x, y, xCopy, yCopy;
    std::vector<double> scratch;
};

Buffers& Kept() {
    static Buffers buffers;
    return buffers;
}

void* KeptScratch(void*, std::size_t bytes) {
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

// The finite pair loop in its fastest form on this target.
duostat::PairCounts FinitePairLoop(const duostat::Window& w) {
#if defined(DUOSTAT_HAVE_SSE2)
    return duostat::CountPairsFiniteSse2(w);
#else
    return duostat::CountPairsFiniteScalar(w);
#endif
}

void CheckKendall(Buffers& b, bool xForward, bool yForward, std::int32_t n) {
    const duostat::Window w = WindowOver(b, xForward, yForward, n);
    const duostat::ScratchAllocator kept = {KeptScratch, KeepScratch, nullptr};
    const bool shortWindow = n <= PAIR_LOOP_LIMIT;
    if (!duostat::WindowIsFinite(w)) {
        if (shortWindow) {
            const duostat::PairCounts plain = duostat::CountPairsGeneral(w);
            ExpectSameCounts("Kendall's choice", n, duostat::CountPairs(w, kept), plain);
#if defined(DUOSTAT_HAVE_SSE2)
            ExpectSameCounts("Kendall's SSE2 general loop", n, duostat::CountPairsGeneralSse2(w), plain);
#endif
        }
        return;
    }
    // Both counts by sorting at every size, whatever size the choice takes
    // each from.
    void* const block = KeptScratch(nullptr, duostat::SORTING_BYTES_PER_VALUE * n);
    const duostat::PairCounts merged = duostat::CountPairsByMergeSorts(w, block);
    const duostat::PairCounts radix = duostat::CountPairsByRadixSorts(w, block);
    if (!shortWindow) {
        // The general loop takes too long here, under the fuzzer's tracing
        // of every comparison; the fastest finite loop, compared with it on
        // short windows, stands in for it.
        if (n <= LONG_PAIR_LOOP_LIMIT) {
            const duostat::PairCounts loop = FinitePairLoop(w);
            ExpectSameCounts("Kendall's merge sorts", n, merged, loop);
            ExpectSameCounts("Kendall's radix sorts", n, radix, loop);
            ExpectSameCounts("Kendall's choice", n, duostat::CountPairs(w, kept), loop);
        }
        return;
    }
    const duostat::PairCounts plain = duostat::CountPairsGeneral(w);
    ExpectSameCounts("Kendall's merge sorts", n, merged, plain);
    ExpectSameCounts("Kendall's radix sorts", n, radix, plain);
    ExpectSameCounts("Kendall's scalar finite loop", n, duostat::CountPairsFiniteScalar(w), plain);
#if defined(DUOSTAT_HAVE_SSE2)
    ExpectSameCounts("Kendall's SSE2 finite loop", n, duostat::CountPairsFiniteSse2(w), plain);
    ExpectSameCounts("Kendall's SSE2 general loop", n, duostat::CountPairsGeneralSse2(w), plain);
#endif
    // Below the merge limit the choice is the finite loop just compared.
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
        b.x[k] = fromInput ? source.Value() : Continued(source, continuation, k);
        b.y[k] = !source.Exhausted() ? source.Value() : Continued(source, continuation, k + 1);
    }
    CheckSpearman(b, xForward, yForward, n);
    CheckKendall(b, xForward, yForward, n);
    return 0;
}
