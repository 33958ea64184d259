// Kendall's tau-b over the window: concordant minus discordant pairs of
// window positions over the geometric mean of the pairs untied in x and in y,
// with its Fisher transform, its normal score under no association and that
// score's two-sided normal probability. The counts come from CountPairs, the
// one choice among the ways of kendall_counts.h.

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "measures/kendall_counts.h"
#include "measures/window.h"
#include "numeric/erfc.h"
#include "support/scratch.h"
#include "support/target.h"

namespace duostat {
namespace {

// The divisor that turns |z| into the argument of Erfc: the double nearest
// 1.4142136 as written, not the square root of 2 to full precision.
constexpr double NORMAL_SCORE_DIVISOR = 1.4142136;

}  // namespace

bool WindowIsFinite(const Window& w) {
    // v - v is 0 for every finite v and a NaN for a NaN or an infinity.
    double probe = 0.0;
    for (std::int32_t k = 0; k < w.n; ++k) {
        const double xk = WindowX(w, k);
        const double yk = WindowY(w, k);
        probe += (xk - xk) + (yk - yk);
    }
    return probe == 0.0;
}

PairCounts CountPairs(const Window& w, const ScratchAllocator& scratch) {
    const bool finite = WindowIsFinite(w);
    if (finite && w.n >= MERGE_COUNT_MIN_WINDOW) {
        void* const block = TakeScratch(scratch, static_cast<std::size_t>(w.n), SORTING_BYTES_PER_VALUE);
        if (block != nullptr) {
            const PairCounts counts =
                w.n >= RADIX_MIN_WINDOW ? CountPairsByRadixSorts(w, block) : CountPairsByMergeSorts(w, block);
            scratch.release(scratch.context, block);
            return counts;
        }
    }
#if defined(DUOSTAT_HAVE_SSE2)
    return finite ? CountPairsFiniteSse2(w) : CountPairsGeneralSse2(w);
#else
    return finite ? CountPairsFiniteScalar(w) : CountPairsGeneral(w);
#endif
}

double KendallFromCounts(const PairCounts& counts, std::int32_t n, int output) {
    const double concordance = CountAsDouble(counts.concordance);
    const double xUntied = CountAsDouble(counts.xUntied);
    const double yUntied = CountAsDouble(counts.yUntied);
    const double tau = concordance / (std::sqrt(xUntied) * std::sqrt(yUntied));

    switch (output) {
    case Coefficient:
        return tau;
    case FisherZ:
        return FisherTransform(tau);
    default: {
        const double size = n;
        const double variance = (4.0 * size + 10.0) / ((9.0 * size) * (size - 1.0));
        const double z = tau / std::sqrt(variance);
        if (output == NormalScore) return z;
        const double magnitude = z > 0.0 ? z : -z;
        return Erfc(magnitude / NORMAL_SCORE_DIVISOR);
    }
    }
}

}  // namespace duostat

extern "C" DUOSTAT_EXPORT double DUOSTAT_CALL Kendall(const double* x, std::int32_t xForward, const double* y,
                                                      std::int32_t yForward, std::int32_t length, std::int32_t shift,
                                                      std::int32_t period, std::int32_t output) {
    duostat::Window window;
    if (!duostat::TakeWindow(x, xForward, y, yForward, length, shift, period, window)) return DUOSTAT_KENDALL_GUARD;
    const duostat::PairCounts counts = duostat::CountPairs(window, duostat::HeapScratch());
    return duostat::SameNaN(
        duostat::KendallFromCounts(counts, window.n, duostat::ClampOutput(output, DUOSTAT_KENDALL_LAST_OUTPUT)));
}
