// Pearson's rolling windows, each computed whole: the library forms a
// window's means first and then its sums of deviations, each a running
// total in window order, and no update of a sliding sum gives those bits.
// Windows of the full period without a value to omit are computed side by
// side instead, consecutive positions in the lanes of the kernel's vectors
// (window j of a batch reads x[j + along k], one load for all the lanes),
// each lane in its window's own order; the others (the short windows at
// the start) one at a time by the same kernel. Under DUOSTAT_MISSING_OMIT
// the complete rows are copied once, in row order, and each window is a
// run of that copy: consecutive windows whose entering and leaving rows
// are both complete are runs of the same length one element apart, so
// they too go side by side. PearsonFromDeviationSums then gives the
// export's bits, and under the statistic rules PearsonStatistic the rule's
// from the same sums (a window's own values read again only where its sums
// say it may lack spread or lie beyond the range).

#include <algorithm>
#include <vector>

#include "engine_seam.h"
#include "rolling.h"

namespace duostat_engine {
namespace {

// Windows per call of the kernel.
constexpr std::int32_t BATCH = 64;

// The window writers below are called once per window: WriteWindow takes
// every call inside it inline (the library's tail excepted, which is
// another unit's), and the rules' rare window stays out of it, so that
// the compiler lays out both rules' runs alike whatever else this unit
// holds.
#if defined(__GNUC__)
#define DUOSTAT_ENGINE_FLATTEN __attribute__((flatten))
#define DUOSTAT_ENGINE_NOINLINE __attribute__((noinline))
#else
#define DUOSTAT_ENGINE_FLATTEN
#define DUOSTAT_ENGINE_NOINLINE
#endif

// A window under the statistic rules whose sums do not show that it has
// the export's bits: every output by PearsonStatistic. Apart from
// WriteWindow, so that the loop of the ordinary windows stays as the
// library's run compiles it.
DUOSTAT_ENGINE_NOINLINE void WriteRuleWindow(const RollingJob& job, std::int64_t position, const Pairs& window,
                                             const duostat::DeviationSums& sums, std::int32_t n,
                                             SignificanceTerm& significance, RollingScratch& scratch) {
    WriteOutputs(
        job, position, false, window,
        [&](std::int32_t output) {
            if (output != Significance) return PearsonStatistic(sums, n, output, window, scratch.window);
            const double term = significance.For(n, duostat::PearsonSignificanceTerm);
            return PearsonStatistic(sums, n, output, window, scratch.window, &term);
        },
        scratch);
}

// The significance takes its log-gamma terms from `significance`, formed
// once per window size. STATISTIC: the plan's rules are the statistic
// ones (a parameter of the run rather than a test per window); a window
// whose sums do not show that it keeps the export's bits (PearsonOrdinary,
// `bound` PearsonConstantBound(n)) then goes to WriteRuleWindow.
template <bool STATISTIC>
DUOSTAT_ENGINE_FLATTEN void WriteWindow(const RollingJob& job, std::int64_t position, bool none, const Pairs& window,
                                        const duostat::DeviationSums& sums, std::int32_t n, double bound,
                                        SignificanceTerm& significance, RollingScratch& scratch) {
    if (STATISTIC && !none && !PearsonOrdinary(sums, bound, window.x[0], window.y[0])) {
        WriteRuleWindow(job, position, window, sums, n, significance, scratch);
        return;
    }
    WriteOutputs(
        job, position, none, window,
        [&](std::int32_t output) {
            if (output != Significance) {
                return duostat::SameNaN(duostat::PearsonFromDeviationSums(sums, n, output));
            }
            const double term = significance.For(n, duostat::PearsonSignificanceTerm);
            return duostat::SameNaN(duostat::PearsonFromDeviationSums(sums, n, output, term));
        },
        scratch);
}

// The positions first .. last - 1 (ascending) under DUOSTAT_MISSING_OMIT.
// The complete pairs of the rows that their windows reach are copied in
// row order; a window's complete pairs are then a run of the copy, which
// the kernel reads in window order from the pair at `anchor` (the newest
// in time order, the oldest with newestFirst) `along` the copy. The next
// position's window goes beside it when it has the same size and its
// anchor is one further on.
template <bool STATISTIC>
void RollPearsonOmitting(const RollingJob& job, const Kernels& kernels, std::int64_t first, std::int64_t last,
                         RollingScratch& scratch) {
    const bool newestFirst = job.plan->newestFirst != 0;
    const std::int64_t period = job.plan->period;
    const std::int64_t needed = NeededPairs(job);
    const std::int64_t lo = newestFirst ? first : std::max<std::int64_t>(0, first - period + 1);
    const std::int64_t hi = newestFirst ? std::min(job.count, last + period - 1) : last;
    std::vector<double>& cx = scratch.complete.x;
    std::vector<double>& cy = scratch.complete.y;
    cx.clear();
    cy.clear();
    for (std::int64_t r = lo; r < hi; ++r) {
        if (!RowMissing(job, r)) {
            cx.push_back(job.x[r]);
            cy.push_back(job.y[r]);
        }
    }
    const std::ptrdiff_t along = newestFirst ? 1 : -1;
    const auto windowOf = [&](std::int64_t anchor, std::int64_t size) {
        return Pairs{cx.data() + anchor, cy.data() + anchor, along, along, size};
    };
    duostat::DeviationSums* sums = scratch.sums.data();
    SignificanceTerm significance;
    std::int64_t batchPosition = 0, batchAnchor = 0;
    std::int32_t batchSize = 0, batchN = 0;
    const auto flush = [&] {
        if (batchSize == 0) return;
        kernels.pearsonSums(cx.data() + batchAnchor, cy.data() + batchAnchor, along, batchN, batchSize, sums);
        const double bound = PearsonConstantBound(batchN);
        for (std::int32_t j = 0; j < batchSize; ++j) {
            WriteWindow<STATISTIC>(job, batchPosition + j, false, windowOf(batchAnchor + j, batchN), sums[j], batchN,
                                   bound, significance, scratch);
        }
        batchSize = 0;
    };
    // The window of a position is rows begin .. end - 1; completeBefore
    // counts the complete rows from lo to before begin, completeToEnd from
    // lo to before end. Both bounds only move on as the position does.
    std::int64_t begin = lo, end = lo, completeBefore = 0, completeToEnd = 0;
    for (std::int64_t i = first; i < last; ++i) {
        const std::int64_t windowBegin = newestFirst ? i : std::max<std::int64_t>(0, i - period + 1);
        const std::int64_t windowEnd = newestFirst ? std::min(job.count, i + period) : i + 1;
        for (; begin < windowBegin; ++begin) completeBefore += !RowMissing(job, begin);
        for (; end < windowEnd; ++end) completeToEnd += !RowMissing(job, end);
        const std::int64_t size = completeToEnd - completeBefore;
        const std::int64_t anchor = newestFirst ? completeBefore : completeToEnd - 1;
        if (size < needed) {
            flush();
            WriteWindow<STATISTIC>(job, i, true, windowOf(0, 0), {0.0, 0.0, 0.0}, 0, 0.0, significance, scratch);
            continue;
        }
        const bool follows = batchSize > 0 && size == batchN && anchor == batchAnchor + batchSize;
        if (!follows) {
            flush();
            batchPosition = i;
            batchAnchor = anchor;
            batchN = static_cast<std::int32_t>(size);
        }
        if (++batchSize == BATCH) flush();
    }
    flush();
}

// One window on its own: its sums by the kernel, then WriteWindow.
template <bool STATISTIC>
void PearsonWindowUnder(const RollingJob& job, const Kernels& kernels, std::int64_t position, bool none,
                        const Pairs& window, SignificanceTerm& significance, RollingScratch& scratch) {
    const std::int32_t n = static_cast<std::int32_t>(window.n);
    duostat::DeviationSums s = {0.0, 0.0, 0.0};
    if (!none) kernels.pearsonSums(window.x, window.y, window.xStep, n, 1, &s);
    WriteWindow<STATISTIC>(job, position, none, window, s, n, PearsonConstantBound(n), significance, scratch);
}

template <bool STATISTIC>
void RollPearsonUnder(const RollingJob& job, const Kernels& kernels, std::int64_t begin, std::int64_t end,
                      RollingScratch& scratch) {
    // The positions of the steps, in ascending order: each window is
    // computed on its own, so their order does not matter.
    const bool newestFirst = job.plan->newestFirst != 0;
    const std::int64_t first = newestFirst ? job.count - end : begin;
    const std::int64_t last = newestFirst ? job.count - begin : end;
    const std::int32_t period = job.plan->period;
    const std::ptrdiff_t along = newestFirst ? 1 : -1;
    const std::int32_t policy = job.plan->missing;
    const std::int64_t needed = NeededPairs(job);
    if (scratch.sums.size() < static_cast<std::size_t>(BATCH)) scratch.sums.resize(BATCH);
    if (policy == DUOSTAT_MISSING_OMIT) {
        RollPearsonOmitting<STATISTIC>(job, kernels, first, last, scratch);
        return;
    }
    duostat::DeviationSums* sums = scratch.sums.data();
    SignificanceTerm significance;

    // The rows with a missing value in the window of `first`, then kept as
    // the window moves.
    std::int64_t missing = 0;
    {
        const Pairs w = WindowAt(job, first);
        for (std::int64_t k = 0; k < w.n; ++k) {
            missing += (w.x[k * w.xStep] != w.x[k * w.xStep]) || (w.y[k * w.yStep] != w.y[k * w.yStep]);
        }
    }
    std::int64_t batchStart = first;
    std::int32_t batchSize = 0;
    const auto flush = [&] {
        if (batchSize == 0) return;
        kernels.pearsonSums(job.x + batchStart, job.y + batchStart, along, period, batchSize, sums);
        const double bound = PearsonConstantBound(period);
        for (std::int32_t j = 0; j < batchSize; ++j) {
            WriteWindow<STATISTIC>(job, batchStart + j, false, WindowAt(job, batchStart + j), sums[j], period, bound,
                                   significance, scratch);
        }
        batchSize = 0;
    };
    for (std::int64_t i = first; i < last; ++i) {
        if (i > first) {
            if (newestFirst) {
                missing -= RowMissing(job, i - 1);
                if (i + period - 1 < job.count) missing += RowMissing(job, i + period - 1);
            } else {
                missing += RowMissing(job, i);
                if (i - period >= 0) missing -= RowMissing(job, i - period);
            }
        }
        Pairs w = WindowAt(job, i);
        if (w.n == period && (missing == 0 || policy == DUOSTAT_MISSING_LIBRARY)) {
            if (batchSize == 0) batchStart = i;
            if (++batchSize == BATCH) flush();
            continue;
        }
        flush();
        const bool none = (missing > 0 && policy == DUOSTAT_MISSING_PROPAGATE) || w.n < needed;
        PearsonWindowUnder<STATISTIC>(job, kernels, i, none, w, significance, scratch);
    }
    flush();
}

}  // namespace

void RollPearson(const RollingJob& job, const Kernels& kernels, std::int64_t begin, std::int64_t end,
                 RollingScratch& scratch) {
    if (job.plan->rules == DUOSTAT_RULES_STATISTIC) {
        RollPearsonUnder<true>(job, kernels, begin, end, scratch);
    } else {
        RollPearsonUnder<false>(job, kernels, begin, end, scratch);
    }
}

void PearsonWindow(const RollingJob& job, const Kernels& kernels, std::int64_t position, bool none, const Pairs& window,
                   SignificanceTerm& significance, RollingScratch& scratch) {
    if (job.plan->rules == DUOSTAT_RULES_STATISTIC) {
        PearsonWindowUnder<true>(job, kernels, position, none, window, significance, scratch);
    } else {
        PearsonWindowUnder<false>(job, kernels, position, none, window, significance, scratch);
    }
}

}  // namespace duostat_engine
