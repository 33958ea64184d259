// The state that the fast rolling runs share: the window's members and the
// thread's scratch; and the choice of a measure's fast run.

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
        // A window that outgrows the size it was reset for (a stream's,
        // which starts with fewer rows than its period) doubles its room.
        if (head_ == 0) {
            capacity_ *= 2;
            const std::size_t room = static_cast<std::size_t>(capacity_);
            if (x_.size() < room) {
                x_.resize(room);
                y_.resize(room);
            }
            if (ranks_ && rankDifference_.size() < room) rankDifference_.resize(room);
        }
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
