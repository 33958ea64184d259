// The driver of the sliding rolling runs, Kendall's and Spearman's: each
// window is the last one with a row added and, once it is full, its oldest
// member taken away, and the measure keeps totals from which the window's
// outputs follow.
//
// A measure is its running totals and three small steps, the members of a
// struct that the driver is instantiated with:
//   Totals             the running totals (value-initialised when the
//                      window is emptied);
//   RANK_DIFFERENCES   whether each member keeps a rank difference beside
//                      its pair (WindowMembers::RankDifferences);
//   Slide(kernels, rows, members, totals)
//                      one step: the oldest member leaves when rows.leaves,
//                      the pair rows.x, rows.y joins as the newest when
//                      rows.enters; both in one step because the kernels
//                      count the leaving and the entering pair in one pass
//                      over the members that stay;
//   Now                what a window's outputs are computed from, with
//                      double Output(output, n) const for the library's and
//                      bool Statistic(output, n, value) const for the
//                      engine's own, which sets value and returns true, or
//                      returns false for the per-window definition;
//   ValuesOf(totals, members, scratch)
//                      the Now of the window, for a window that is written
//                      (at least two members, none missing to propagate).
// The driver owns the rest: the stepping, emptying or going on from the
// thread's kept window, which rows are members (omitted ones are not),
// min_periods, the missing-value policy (with the totals left behind while
// a NaN to propagate is in the window) and the writing of every output.
//
// The driver reads rows through a row source, a type with
//   RowPair At(step)   the pair of the row that step `step` adds,
// asked for the step being done and, when the window is full, for the step
// `period` before it, whose row leaves. CallerRows reads the caller's
// arrays. Two pieces fit this shape as it stands:
//   - a stream that is given rows one at a time holds a RollingScratch (its
//     window, its measure's totals and the copies) and a ring of the last
//     `period` rows, which is its row source: each new row is one call of
//     Advance, the ring read for the leaving row before the new one takes
//     its place, then ValuesOf for the outputs when the window is usable
//     (under DUOSTAT_MISSING_PROPAGATE Advance also reads every row of the
//     window, the entering one included, when the last NaN leaves it, so
//     the ring holds period + 1 rows);
//   - more state per measure, such as Kendall's tie sums kept as the window
//     slides, is more fields of its Totals kept by its Slide (and read by
//     its Now's Statistic).
#ifndef DUOSTAT_ENGINE_ROLLING_DRIVER_H
#define DUOSTAT_ENGINE_ROLLING_DRIVER_H

#include <algorithm>
#include <cstdint>

#include "rolling.h"

// A step and its measure's slide are inlined into the run's loop
// (DUOSTAT_ENGINE_SLIDE), and the rare path that forms the totals again is
// kept out of it (DUOSTAT_ENGINE_NOINLINE): with a second call of the
// slide in the step, the compiler made both calls, and rolling Kendall at
// period 20 ran 2 to 4 % slower.
#if defined(_MSC_VER)
#define DUOSTAT_ENGINE_SLIDE __forceinline
#define DUOSTAT_ENGINE_NOINLINE __declspec(noinline)
#else
#define DUOSTAT_ENGINE_SLIDE inline __attribute__((always_inline))
#define DUOSTAT_ENGINE_NOINLINE __attribute__((noinline))
#endif

namespace duostat_engine {

// One row's pair of values.
struct RowPair {
    double x, y;
};

inline bool IsMissing(const RowPair& row) { return row.x != row.x || row.y != row.y; }

// What one step does to the window: the oldest member leaves (`leaves`),
// the pair x, y joins as the newest (`enters`).
struct StepRows {
    bool leaves;
    bool enters;
    double x, y;
};

// The rows of a run's steps in the caller's arrays.
class CallerRows {
  public:
    explicit CallerRows(const RollingJob& job) : job_(job) {}
    RowPair At(std::int64_t step) const {
        const std::int64_t row = PositionOfStep(job_, step);
        return {job_.x[row], job_.y[row]};
    }

  private:
    const RollingJob& job_;
};

// The totals of the window of step `step` formed from nothing, when the
// last NaN to propagate has left it (Advance). Kept out of Advance, whose
// every step would otherwise carry this rare path's second copy of the
// measure's slide.
template <class Measure, class Rows>
DUOSTAT_ENGINE_NOINLINE void FormAgain(const Kernels& kernels, const Rows& rows, std::int64_t step, std::int64_t period,
                                       std::int64_t largest, SlidingWindow& window, typename Measure::Totals& totals) {
    window.members.Reset(largest, Measure::RANK_DIFFERENCES);
    totals = typename Measure::Totals{};
    for (std::int64_t s = std::max(window.firstStep, step - period + 1); s <= step; ++s) {
        const RowPair row = rows.At(s);
        Measure::Slide(kernels, {false, true, row.x, row.y}, window.members, totals);
    }
    window.stale = false;
}

// Step `step` of a window of `period` rows: the row of the step enters
// unless it is omitted, and the row of step - period leaves when it is a
// member (added since the window was emptied, and not omitted).
//
// Under DUOSTAT_MISSING_PROPAGATE (`propagate`) a window holding a NaN has
// every output NaN, so while one is in the window only its members move
// and the totals are left behind (window.stale). When the last NaN leaves,
// the totals are formed again from nothing by adding the window's rows one
// by one, steps from max(firstStep, step - period + 1) to `step` (under
// propagate every row is a member). The totals are a function of the
// members alone (exact counts and sums, whatever the order of the steps
// that formed them), so they are those the sliding would have kept. A NaN
// stays in a full window for `period` steps, and the sliding would spend
// two passes over the window on each of them; adding the window again
// costs one pass over half of it on average, each member against those
// before it, so it costs less even when the NaN has been there a quarter
// of a period.
template <class Measure, class Rows>
DUOSTAT_ENGINE_SLIDE void Advance(const Kernels& kernels, const Rows& rows, std::int64_t step, std::int64_t period,
                                  bool omit, bool propagate, std::int64_t largest, SlidingWindow& window,
                                  typename Measure::Totals& totals) {
    const RowPair entering = rows.At(step);
    StepRows slide = {false, !omit || !IsMissing(entering), entering.x, entering.y};
    const std::int64_t leavingStep = step - period;
    if (leavingStep >= window.firstStep) slide.leaves = !omit || !IsMissing(rows.At(leavingStep));
    if (slide.leaves) window.missing -= IsMissing({window.members.X()[0], window.members.Y()[0]});
    if (slide.enters) window.missing += IsMissing(entering);
    if (!propagate || (window.missing == 0 && !window.stale)) {
        Measure::Slide(kernels, slide, window.members, totals);
        return;
    }
    if (window.missing > 0) {
        if (slide.leaves) window.members.DropOldest();
        if (slide.enters) window.members.Push(entering.x, entering.y, 0);
        window.stale = true;
        return;
    }
    FormAgain<Measure>(kernels, rows, step, period, largest, window, totals);
}

// The run of steps begin .. end - 1 of `job`, writing each step's window;
// `totals` are the measure's in `scratch`. It goes on from the thread's
// kept window when that is the window just before `begin` of the same run
// and pair, and otherwise empties it and adds the steps of the window
// before `begin` first.
template <class Measure>
void RollSliding(const RollingJob& job, const Kernels& kernels, std::int64_t begin, std::int64_t end,
                 RollingScratch& scratch, typename Measure::Totals& totals) {
    SlidingWindow& window = scratch.sliding;
    const CallerRows rows(job);
    const std::int64_t period = job.plan->period;
    const bool omit = job.plan->missing == DUOSTAT_MISSING_OMIT;
    const bool propagate = job.plan->missing == DUOSTAT_MISSING_PROPAGATE;
    const std::int64_t largest = LargestWindow(job);
    std::int64_t step = begin;
    if (scratch.run != job.run || scratch.pair != job.pair || scratch.nextStep != begin) {
        window.members.Reset(largest, Measure::RANK_DIFFERENCES);
        window.missing = 0;
        window.stale = false;
        window.firstStep = std::max<std::int64_t>(0, begin - period + 1);
        totals = typename Measure::Totals{};
        for (step = window.firstStep; step < begin; ++step) {
            Advance<Measure>(kernels, rows, step, period, omit, propagate, largest, window, totals);
        }
    }
    const std::int64_t needed = NeededPairs(job);
    for (; step < end; ++step) {
        Advance<Measure>(kernels, rows, step, period, omit, propagate, largest, window, totals);
        const std::int64_t n = window.members.Size();
        const bool none = n < needed || (propagate && window.missing > 0);
        const typename Measure::Now now =
            none ? typename Measure::Now{} : Measure::ValuesOf(totals, window.members, scratch);
        const std::int32_t size = static_cast<std::int32_t>(n);
        WriteOutputs(
            job, PositionOfStep(job, step), none, window.members.InWindowOrder(),
            [&](std::int32_t output) { return now.Output(output, size); }, scratch,
            [&](std::int32_t output, double& value) { return now.Statistic(output, size, value); });
    }
    scratch.run = job.run;
    scratch.pair = job.pair;
    scratch.nextStep = end;
}

}  // namespace duostat_engine

#endif  // DUOSTAT_ENGINE_ROLLING_DRIVER_H
