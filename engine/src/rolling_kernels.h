// The vector kernels of the rolling runs: one member of a window against all
// the others, for Kendall's pair counts and Spearman's ranks, and Pearson's
// sums of many windows side by side. Each kernel set gives the same results
// as the scalar one (exact integers, or the same IEEE operations in the same
// order lane by lane); they differ only in speed. The set used is chosen
// once, at the first call, from what the processor offers (TheKernelForms):
// AVX2 on x86-64 processors that have it (GCC and Clang builds), SSE2 on
// every other x86 target (and in WebAssembly, through its SSE2 header),
// NEON on ARM64, the scalar set elsewhere; DUOSTAT_ENGINE_KERNELS=<name>
// forces one of those the processor runs.
#ifndef DUOSTAT_ENGINE_ROLLING_KERNELS_H
#define DUOSTAT_ENGINE_ROLLING_KERNELS_H

#include <cstddef>
#include <cstdint>

#include "engine_seam.h"

namespace duostat_engine {

// For one series, what a Spearman slide counts over the values v of the
// members that stay (a NaN, held or compared, counts in none): how many lie
// at or above the entering value, and the rise that it gives their twice
// ranks (2 for each value above it, 1 for each equal one); the same for the
// leaving value, whose departure lowers them as much.
struct RankCounts {
    std::int64_t enteringNotAbove;  // entering <= v
    std::int64_t enteringRise;      // sum of [entering <= v] + [entering < v]
    std::int64_t leavingNotAbove;
    std::int64_t leavingRise;
};

// What a Spearman slide returns: the counts of each series, and the sum
// over the members that stay of the square of their twice rank difference
// 2 rx - 2 ry after the update (exact in 64 bits: each square is below 2^38
// for the windows this is used on, and the sum, 4 D, below 2^53).
struct RankSlide {
    RankCounts x;
    RankCounts y;
    std::int64_t quadrupleD;
};

// What a Kendall pass of one pair (a, b) against the members counts: the
// pair counts, and the members whose x equals a (whose y equals b), by IEEE
// equality (-0 equals +0, a NaN equals nothing), which give the length of
// the run of equal values that a or b joins or leaves.
struct MemberCounts {
    duostat::PairCounts counts;
    std::int64_t xEqual, yEqual;
};

// What a finite Kendall slide counts: the change of the window's pair
// counts, and the members equal to each of the four values in its series.
struct SlideCounts {
    duostat::PairCounts change;
    std::int64_t xEnteringEqual, yEnteringEqual;
    std::int64_t xLeavingEqual, yLeavingEqual;
};

struct Kernels {
    const char* name;

    // The three pair counts (kendall_counts.h) of the pairs of (a, b) with
    // each (x[k], y[k]), k < m, by the library's pair rule (NaN and
    // infinities included), and the members equal to a and to b.
    MemberCounts (*pairCounts)(const double* x, const double* y, std::int64_t m, double a, double b);

    // The pair counts when every value, a and b included, is finite (the
    // members equal to a are then m - xUntied, those equal to b m - yUntied).
    duostat::PairCounts (*finitePairCounts)(const double* x, const double* y, std::int64_t m, double a, double b);

    // For finite values: the counts of the pairs of the entering pair
    // (xe, ye) with each member, minus those of the leaving pair (xo, yo):
    // the change of the window's counts when one replaces the other.
    duostat::PairCounts (*finiteSlide)(const double* x, const double* y, std::int64_t m, double xo, double yo,
                                       double xe, double ye);

    // The same change, and the members equal to xe, ye, xo and yo: for runs
    // that keep tie runs too (a little slower, having two more counters).
    SlideCounts (*finiteSlideCounting)(const double* x, const double* y, std::int64_t m, double xo, double yo,
                                       double xe, double ye);

    // Spearman: for each member k < m, changes its twice rank difference
    // d[k] = 2 rx - 2 ry (a twice rank being 2 less + equal + 1, equal
    // counting itself) by what the leaving pair's departure and the
    // entering pair's arrival do to its twice ranks: in each series -2 for
    // a leaving value below the member's, -1 for an equal one, +2 and +1
    // for the entering value. A NaN (given or held) changes nothing; a
    // leaving pair of two NaN thus stands for none.
    RankSlide (*rankSlide)(const double* x, const double* y, std::int64_t* d, std::int64_t m, double xo, double yo,
                           double xe, double ye);

    // Pearson's sums (pearson.h) of `windows` windows of n pairs, formed as
    // the library forms them: window j's pair k is (x[j + along k],
    // y[j + along k]), along = +1 or -1; the means first, each a running sum
    // in k order divided by n, then the three sums of deviations in k order.
    void (*pearsonSums)(const double* x, const double* y, std::ptrdiff_t along, std::int32_t n, std::int32_t windows,
                        duostat::DeviationSums* sums);
};

// The kernel forms, one list in priority order: avx2, sse2, neon, scalar,
// each with the instruction sets it needs. `set` is null for a form this
// build does not have (neon on x86, avx2 and sse2 on ARM); `available` is
// true when the build has it and the processor runs it.
struct KernelForm {
    const char* name;
    const char* needs[1];
    int needCount;
    const Kernels* set;
    bool available;
};
constexpr int KERNEL_FORM_COUNT = 4;
struct KernelForms {
    KernelForm forms[KERNEL_FORM_COUNT];
};
const KernelForms& TheKernelForms();

// The name of the environment variable that forces a form, and the form
// in use: chosen once, at the first call, as the first available form of
// the list, or the one DUOSTAT_ENGINE_KERNELS names when it is available
// (an unknown or unavailable name leaves the first in force). The
// WebAssembly build reads no environment (it has none).
constexpr const char* KERNELS_VARIABLE = "DUOSTAT_ENGINE_KERNELS";
const Kernels& ChosenKernels();

// What DUOSTAT_ENGINE_KERNELS asked for when the choice was made, or null.
const char* RequestedKernels();

// Every kernel set that runs on this processor, the scalar one first; for
// the tests and the benchmarks, which compare them.
struct KernelList {
    const Kernels* sets[KERNEL_FORM_COUNT];
    int count;
};
KernelList AvailableKernels();

}  // namespace duostat_engine

#endif  // DUOSTAT_ENGINE_ROLLING_KERNELS_H
