// The state that the fast rolling runs share: the window's members, the
// thread's scratch, and going on from where a thread's last run stopped.

#include <algorithm>
#include <cstring>

#include "engine_seam.h"
#include "rolling.h"

namespace duostat_engine {

void WindowMembers::Reset(std::int64_t largest, bool ranks) {
    // Room for twice the window: the members slide to the front once per
    // `largest` pushes, a copy of one element per step on average.
    const std::int64_t capacity = 2 * std::max<std::int64_t>(largest, 1);
    const std::size_t size = static_cast<std::size_t>(capacity);
    if (x_.size() < size) {
        x_.resize(size);
        y_.resize(size);
    }
    if (ranks && rankDifference_.size() < size) rankDifference_.resize(size);
    capacity_ = capacity;
    ranks_ = ranks;
    head_ = tail_ = 0;
}

void WindowMembers::Push(double x, double y, std::int64_t rankDifference) {
    if (tail_ == capacity_) {
        const std::size_t size = static_cast<std::size_t>(tail_ - head_);
        std::memmove(x_.data(), x_.data() + head_, size * sizeof(double));
        std::memmove(y_.data(), y_.data() + head_, size * sizeof(double));
        if (ranks_) {
            std::memmove(rankDifference_.data(), rankDifference_.data() + head_, size * sizeof(std::int64_t));
        }
        tail_ -= head_;
        head_ = 0;
    }
    x_[static_cast<std::size_t>(tail_)] = x;
    y_[static_cast<std::size_t>(tail_)] = y;
    if (ranks_) rankDifference_[static_cast<std::size_t>(tail_)] = rankDifference;
    ++tail_;
}

RollingScratch& ThreadScratch() {
    thread_local RollingScratch scratch;
    return scratch;
}

Pairs WindowAt(const RollingJob& job, std::int64_t position) {
    const std::int64_t period = job.plan->period;
    if (job.plan->newestFirst != 0) {
        return {job.x + position, job.y + position, 1, 1, std::min<std::int64_t>(period, job.count - position)};
    }
    return {job.x + position, job.y + position, -1, -1, std::min<std::int64_t>(period, position + 1)};
}

StepRows RowsOfStep(const RollingJob& job, std::int64_t step, const RollingScratch& scratch) {
    const bool omit = job.plan->missing == DUOSTAT_MISSING_OMIT;
    const std::int64_t row = PositionOfStep(job, step);
    StepRows rows = {true, false, job.x[row], job.y[row]};
    rows.enters = !omit || !RowMissing(job, row);
    const std::int64_t leavingStep = step - job.plan->period;
    if (leavingStep >= scratch.firstStep) rows.leaves = !omit || !RowMissing(job, PositionOfStep(job, leavingStep));
    return rows;
}

std::int64_t ResumeOrReset(const RollingJob& job, std::int64_t begin, RollingScratch& scratch) {
    if (scratch.run == job.run && scratch.pair == job.pair && scratch.nextStep == begin) return begin;
    scratch.run = 0;
    scratch.members.Reset(LargestWindow(job), job.plan->measure == DUOSTAT_ENGINE_SPEARMAN);
    scratch.totals = WindowTotals{};
    scratch.firstStep = std::max<std::int64_t>(0, begin - job.plan->period + 1);
    return scratch.firstStep;
}

void RollSteps(const RollingJob& job, const Kernels& kernels, std::int64_t begin, std::int64_t end,
               RollingScratch& scratch) {
    switch (job.plan->measure) {
    case DUOSTAT_ENGINE_PEARSON:
        RollPearson(job, kernels, begin, end, scratch);
        return;
    case DUOSTAT_ENGINE_KENDALL:
        RollKendall(job, kernels, begin, end, scratch);
        return;
    default:
        // Beyond the exact bound of the rank sums a window's D depends on
        // the order of its addition: each window is then the export's.
        if (LargestWindow(job) > duostat::RANK_SUMS_EXACT_MAX_WINDOW) {
            const std::int64_t a = PositionOfStep(job, begin), b = PositionOfStep(job, end - 1);
            RollPlain(job, std::min(a, b), std::max(a, b) + 1);
            return;
        }
        RollSpearman(job, kernels, begin, end, scratch);
        return;
    }
}

}  // namespace duostat_engine
