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
// export's bits. Under the statistic rules a batch whose sums all show
// that its windows keep those bits (BatchOrdinary) is written by the same
// loop, and any other window by PearsonStatistic (WriteRuleWindow), the
// window's values read again only there.

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine_seam.h"
#include "rolling.h"

namespace duostat_engine {
namespace {

// Windows per call of the kernel.
constexpr std::int32_t BATCH = 64;

// The significance takes its log-gamma terms from `significance`, formed
// once per window size.
void WriteWindow(const RollingJob& job, std::int64_t position, bool none, const Pairs& window,
                 const duostat::DeviationSums& sums, std::int32_t n, SignificanceTerm& significance,
                 RollingScratch& scratch) {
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

// A window under the statistic rules whose sums alone do not show that it
// keeps the export's bits: every output by PearsonStatistic (which finds
// that it does keep them, or that it has no spread, or scales it). Apart
// from the loop of the ordinary windows, which stays as the library's run
// compiles it.
#if defined(__GNUC__)
__attribute__((noinline))
#endif
void WriteRuleWindow(const RollingJob& job, std::int64_t position, const Pairs& window,
                     const duostat::DeviationSums& sums, std::int32_t n, SignificanceTerm& significance,
                     RollingScratch& scratch) {
    WriteOutputs(
        job, position, false, window,
        [&](std::int32_t output) {
            if (output != Significance) return PearsonStatistic(sums, n, output, window, scratch.window);
            const double term = significance.For(n, duostat::PearsonSignificanceTerm);
            return PearsonStatistic(sums, n, output, window, scratch.window, &term);
        },
        scratch);
}

// What a run under the statistic rules takes the sums of squares of its
// windows of n pairs to be above for the sums alone to show that they keep
// the export's bits, for every window among the values x[0 .. count - 1]
// at once: the series part of PearsonOrdinary with the largest magnitude M
// of the values in place of each window's first value c (c^2 <= M^2),
// max(PEARSON_LEAST_SQUARES, PearsonConstantBound(n) M^2). A NaN is passed
// over (a window holding one has sums that are not numbers, which fail
// every test); an infinity makes it infinite, so that every window takes
// PearsonStatistic's own test.
double SquaresThreshold(const double* x, std::int64_t count, std::int32_t n) {
    // Four running maxima, so that the loop is not one chain of dependent
    // steps; the magnitude by a mask, no branch on the sign.
    double most[4] = {0.0, 0.0, 0.0, 0.0};
    std::int64_t k = 0;
    for (; k + 4 <= count; k += 4) {
        for (int lane = 0; lane < 4; ++lane) {
            const double v = std::fabs(x[k + lane]);
            most[lane] = v > most[lane] ? v : most[lane];
        }
    }
    for (; k < count; ++k) {
        const double v = std::fabs(x[k]);
        most[0] = v > most[0] ? v : most[0];
    }
    const double largest = std::max(std::max(most[0], most[1]), std::max(most[2], most[3]));
    if (largest > 1.7976931348623157e308) return HUGE_VAL;
    const double constant = PearsonConstantBound(n) * (largest * largest);
    return constant > PEARSON_LEAST_SQUARES ? constant : PEARSON_LEAST_SQUARES;
}

// The thresholds of both series (SquaresThreshold); infinite, none.
struct Thresholds {
    double x = HUGE_VAL, y = HUGE_VAL;
};

// Whether every window of a batch passes PearsonOrdinary by the run's
// thresholds: each sum of squares above its series' threshold and each
// product of the two in PearsonPairOrdinary's range. One pass over the
// batch's sums without a branch.
bool BatchOrdinary(const duostat::DeviationSums* sums, std::int32_t count, const Thresholds& above) {
    bool all = true;
    for (std::int32_t j = 0; j < count; ++j) {
        all &= (sums[j].sxx > above.x) & (sums[j].syy > above.y) & PearsonPairOrdinary(sums[j]);
    }
    return all;
}

// The positions first .. last - 1 (ascending) under DUOSTAT_MISSING_OMIT.
// The complete pairs of the rows that their windows reach are copied in
// row order; a window's complete pairs are then a run of the copy, which
// the kernel reads in window order from the pair at `anchor` (the newest
// in time order, the oldest with newestFirst) `along` the copy. The next
// position's window goes beside it when it has the same size and its
// anchor is one further on.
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
    const bool statistic = job.plan->rules == DUOSTAT_RULES_STATISTIC;
    Thresholds above;  // those of windows of thresholdsN pairs over the whole copy
    std::int32_t thresholdsN = 0;
    std::int64_t batchPosition = 0, batchAnchor = 0;
    std::int32_t batchSize = 0, batchN = 0;
    const auto flush = [&] {
        if (batchSize == 0) return;
        kernels.pearsonSums(cx.data() + batchAnchor, cy.data() + batchAnchor, along, batchN, batchSize, sums);
        if (statistic && batchN != thresholdsN) {
            above = {SquaresThreshold(cx.data(), static_cast<std::int64_t>(cx.size()), batchN),
                     SquaresThreshold(cy.data(), static_cast<std::int64_t>(cy.size()), batchN)};
            thresholdsN = batchN;
        }
        if (statistic && !BatchOrdinary(sums, batchSize, above)) {
            for (std::int32_t j = 0; j < batchSize; ++j) {
                WriteRuleWindow(job, batchPosition + j, windowOf(batchAnchor + j, batchN), sums[j], batchN,
                                significance, scratch);
            }
            batchSize = 0;
            return;
        }
        for (std::int32_t j = 0; j < batchSize; ++j) {
            WriteWindow(job, batchPosition + j, false, windowOf(batchAnchor + j, batchN), sums[j], batchN, significance,
                        scratch);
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
            WriteWindow(job, i, true, windowOf(0, 0), {0.0, 0.0, 0.0}, 0, significance, scratch);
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

}  // namespace

// One window on its own, as the run computes a window it does not batch:
// its sums by the kernel, then written under the run's rules (a window the
// statistic's test passes is written as the library writes it).
void PearsonWindow(const RollingJob& job, const Kernels& kernels, std::int64_t position, bool none, const Pairs& window,
                   SignificanceTerm& significance, RollingScratch& scratch) {
    const std::int32_t n = static_cast<std::int32_t>(window.n);
    duostat::DeviationSums s = {0.0, 0.0, 0.0};
    if (!none) kernels.pearsonSums(window.x, window.y, window.xStep, n, 1, &s);
    if (job.plan->rules == DUOSTAT_RULES_STATISTIC && !none) {
        WriteRuleWindow(job, position, window, s, n, significance, scratch);
    } else {
        WriteWindow(job, position, none, window, s, n, significance, scratch);
    }
}

void RollPearson(const RollingJob& job, const Kernels& kernels, std::int64_t begin, std::int64_t end,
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
        RollPearsonOmitting(job, kernels, first, last, scratch);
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
    // Under the statistic rules, the thresholds of the full windows over
    // every row they reach.
    const bool statistic = job.plan->rules == DUOSTAT_RULES_STATISTIC;
    Thresholds above;
    if (statistic) {
        const std::int64_t lo = newestFirst ? first : std::max<std::int64_t>(0, first - period + 1);
        const std::int64_t hi = newestFirst ? std::min<std::int64_t>(job.count, last + period - 1) : last;
        above = {SquaresThreshold(job.x + lo, hi - lo, period), SquaresThreshold(job.y + lo, hi - lo, period)};
    }
    std::int64_t batchStart = first;
    std::int32_t batchSize = 0;
    const auto flush = [&] {
        if (batchSize == 0) return;
        kernels.pearsonSums(job.x + batchStart, job.y + batchStart, along, period, batchSize, sums);
        if (statistic && !BatchOrdinary(sums, batchSize, above)) {
            for (std::int32_t j = 0; j < batchSize; ++j) {
                WriteRuleWindow(job, batchStart + j, WindowAt(job, batchStart + j), sums[j], period, significance,
                                scratch);
            }
            batchSize = 0;
            return;
        }
        for (std::int32_t j = 0; j < batchSize; ++j) {
            WriteWindow(job, batchStart + j, false, WindowAt(job, batchStart + j), sums[j], period, significance,
                        scratch);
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
        PearsonWindow(job, kernels, i, none, w, significance, scratch);
    }
    flush();
}

}  // namespace duostat_engine
