// Rolling windows over one pair of series and over many pairs of columns:
// the checks, the raising of a missing value, and the spreading of the
// steps over the engine's threads; the fast runs are in rolling_*.cpp.
// Also the plain definition, every window handed to the library's export
// (in place where the export can address it, which is every window of a
// series of at least six values without omitted pairs), with which the
// tests compare the fast runs.

#include "rolling.h"

#include <algorithm>
#include <atomic>
#include <vector>

#include "checks.h"
#include "rolling_running.h"
#include "thread_pool.h"

namespace duostat_engine {

std::int64_t ChunkSteps(const DuostatPlan& plan, std::int64_t total, std::int64_t rows) {
    const std::int64_t threads = plan.threads <= 0 ? CoreCount() : plan.threads;
    const std::int64_t window = std::min<std::int64_t>(plan.period, rows);
    const std::int64_t weight = plan.measure == DUOSTAT_ENGINE_PEARSON ? 1 : 2;
    const std::int64_t smallest = std::max<std::int64_t>(MIN_CHUNK_STEPS, MIN_CHUNK_WORK / (weight * window));
    const std::int64_t quarter = (total + 4 * threads - 1) / (4 * threads);
    const std::int64_t share = (total + threads - 1) / threads;
    return std::max<std::int64_t>({smallest, quarter, std::min(8 * window, share)});
}

void RollPlain(const RollingJob& job, std::int64_t first, std::int64_t end) {
    thread_local Gathered scratch;
    thread_local Gathered complete;
    const DuostatPlan& plan = *job.plan;
    const ExportFunction call = ExportOf(plan.measure);
    const std::int64_t needed = NeededPairs(job);
    const std::int64_t count = job.count;
    const bool inPlace = count >= 6 && count <= INT32_MAX && plan.missing != DUOSTAT_MISSING_OMIT;
    for (std::int64_t i = first; i < end; ++i) {
        Pairs pairs = WindowAt(job, i);
        bool none = false;
        if (plan.missing == DUOSTAT_MISSING_PROPAGATE) {
            none = HoldsMissing(pairs);
        } else if (plan.missing == DUOSTAT_MISSING_OMIT) {
            const std::int64_t m = GatherComplete(pairs, complete);
            pairs = {complete.x.data(), complete.y.data(), 1, 1, m};
        }
        none = none || pairs.n < needed;
        // Under the statistic rules a window without spread has no value,
        // and Pearson's values follow its scale rule.
        none = none || (SpreadRuleApplies(plan.rules, plan.measure) && HasNoSpread(pairs));
        const bool pearsonRule = plan.rules == DUOSTAT_RULES_STATISTIC && plan.measure == DUOSTAT_ENGINE_PEARSON;
        double* at = job.to.base + i * job.to.positionStride;
        for (std::int32_t j = 0; j < job.outputCount; ++j) {
            const std::int32_t output = job.outputs[j];
            double value;
            if (none) {
                value = LibraryNaN();
            } else if (pearsonRule) {
                value = RuleValue(plan.rules, plan.measure, output, pairs, scratch);
            } else if (inPlace && output <= LastOutputOf(plan.measure)) {
                // The export reads this very window: time order is a backward
                // read from row i, the host's order a forward read from i.
                const std::int32_t length = static_cast<std::int32_t>(count);
                const std::int32_t shift = static_cast<std::int32_t>(plan.newestFirst != 0 ? i : count - 1 - i);
                const std::int32_t forward = plan.newestFirst != 0 ? 1 : 0;
                value = call(job.x, forward, job.y, forward, length, shift, plan.period, output);
            } else {
                value = WindowValue(plan.measure, output, pairs, scratch);
            }
            at[j * job.to.outputStride] = value;
        }
    }
}

namespace {

// The first row holding a NaN in either series, x before y, or false.
bool FirstMissing(const double* x, const double* y, std::int64_t count, DuostatWhere* where) {
    for (std::int64_t row = 0; row < count; ++row) {
        if (x[row] != x[row] || y[row] != y[row]) {
            const bool inX = x[row] != x[row];
            MissingAt(where, row, inX ? 0 : 1, inX ? DUOSTAT_ARGUMENT_X : DUOSTAT_ARGUMENT_Y);
            return true;
        }
    }
    return false;
}

// A number for each call, so that a thread's kept state is never taken for
// another call's.
std::uint64_t NewRun() {
    static std::atomic<std::uint64_t> runs{0};
    return runs.fetch_add(1, std::memory_order_relaxed) + 1;
}

// Runs `jobs` (each over `rows` steps) as one range of jobs x rows steps
// spread over the pool; `after(job, first, end)` is called after each
// piece of a job is done. False when the progress callback stopped it.
template <class JobAt, class After>
bool RunJobs(const DuostatPlan& plan, std::int64_t jobCount, std::int64_t rows, JobAt jobAt, After after) {
    const std::int64_t total = jobCount * rows;
    if (total == 0) return true;
    const Kernels& kernels = ChosenKernels();
    const std::function<void(std::int64_t, std::int64_t)> body = [&](std::int64_t begin, std::int64_t end) {
        RollingScratch& scratch = ThreadScratch();
        while (begin < end) {
            const std::int64_t pair = begin / rows;
            const std::int64_t step = begin - pair * rows;
            const std::int64_t stop = std::min(rows, step + (end - begin));
            const RollingJob job = jobAt(pair);
            if (job.plan->mode == DUOSTAT_MODE_RUNNING) {
                RollRunning(job, step, stop, scratch);
            } else {
                RollSteps(job, kernels, step, stop, scratch);
            }
            after(job, step, stop);
            begin += stop - step;
        }
    };
    std::function<bool(std::int64_t)> progress;
    if (plan.progress != nullptr) {
        progress = [&](std::int64_t done) { return plan.progress(plan.progressContext, done, total) == 0; };
    }
    return ParallelFor(total, ChunkSteps(plan, total, rows), plan.threads, body, progress);
}

}  // namespace

}  // namespace duostat_engine

using namespace duostat_engine;

extern "C" int32_t DuostatRolling(const DuostatPlan* plan, const double* x, const double* y, int64_t count,
                                  const int32_t* outputs, int32_t outputCount, double* results, DuostatWhere* where) {
    int32_t status = CheckRollingPlan(plan, where);
    if (status == DUOSTAT_ENGINE_OK) status = CheckPointer(x, DUOSTAT_ARGUMENT_X, where);
    if (status == DUOSTAT_ENGINE_OK) status = CheckPointer(y, DUOSTAT_ARGUMENT_Y, where);
    if (status == DUOSTAT_ENGINE_OK) status = CheckAtLeast(count, 0, DUOSTAT_ARGUMENT_COUNT, where);
    if (status == DUOSTAT_ENGINE_OK) status = CheckPointer(outputs, DUOSTAT_ARGUMENT_OUTPUTS, where);
    if (status == DUOSTAT_ENGINE_OK) status = CheckAtLeast(outputCount, 1, DUOSTAT_ARGUMENT_OUTPUTS, where);
    if (status == DUOSTAT_ENGINE_OK) status = CheckPointer(results, DUOSTAT_ARGUMENT_RESULTS, where);
    for (int32_t j = 0; status == DUOSTAT_ENGINE_OK && j < outputCount; ++j) {
        status = CheckOutput(plan->measure, outputs[j], where, j);
    }
    if (status != DUOSTAT_ENGINE_OK) return status;
    if (plan->missing == DUOSTAT_MISSING_RAISE && FirstMissing(x, y, count, where)) {
        return DUOSTAT_ENGINE_MISSING_VALUE;
    }
    const RollingJob job = {plan, x, y, count, outputs, outputCount, {results, count, 1}, NewRun(), 0};
    const bool completed = RunJobs(
        *plan, 1, count, [&](std::int64_t) { return job; }, [](const RollingJob&, std::int64_t, std::int64_t) {});
    return completed ? DUOSTAT_ENGINE_OK : DUOSTAT_ENGINE_CANCELLED;
}

extern "C" int32_t DuostatRollingPairs(const DuostatPlan* plan, int32_t output, const double* const* columns,
                                       int64_t rows, int32_t k, const int32_t* pairs, int64_t pairCount,
                                       double* results, const int64_t* offsets, int64_t rowStride,
                                       DuostatWhere* where) {
    int32_t status = CheckRollingPlan(plan, where);
    if (status == DUOSTAT_ENGINE_OK) status = CheckOutput(plan->measure, output, where);
    if (status == DUOSTAT_ENGINE_OK) status = CheckPointer(columns, DUOSTAT_ARGUMENT_COLUMNS, where);
    if (status == DUOSTAT_ENGINE_OK) status = CheckAtLeast(rows, 0, DUOSTAT_ARGUMENT_ROWS, where);
    if (status == DUOSTAT_ENGINE_OK) status = CheckAtLeast(k, 1, DUOSTAT_ARGUMENT_K, where);
    if (status == DUOSTAT_ENGINE_OK) status = CheckPointer(pairs, DUOSTAT_ARGUMENT_PAIRS, where);
    if (status == DUOSTAT_ENGINE_OK) status = CheckAtLeast(pairCount, 0, DUOSTAT_ARGUMENT_PAIRS, where);
    if (status == DUOSTAT_ENGINE_OK) status = CheckPointer(results, DUOSTAT_ARGUMENT_RESULTS, where);
    if (status == DUOSTAT_ENGINE_OK) status = CheckPointer(offsets, DUOSTAT_ARGUMENT_OFFSETS, where);
    for (int64_t p = 0; status == DUOSTAT_ENGINE_OK && p < 2 * pairCount; ++p) {
        Refusal refusal;
        refusal.row = p;
        refusal.value = pairs[p];
        if (pairs[p] < 0 || pairs[p] >= k) {
            refusal.limit = pairs[p] < 0 ? 0 : k - 1;
            status = Refuse(where, pairs[p] < 0 ? DUOSTAT_REASON_TOO_SMALL : DUOSTAT_REASON_TOO_LARGE,
                            DUOSTAT_ARGUMENT_PAIRS, refusal);
        } else if (columns[pairs[p]] == nullptr) {
            refusal.row = pairs[p];
            refusal.value = 0;
            status = Refuse(where, DUOSTAT_REASON_NULL, DUOSTAT_ARGUMENT_COLUMNS, refusal);
        }
    }
    if (status != DUOSTAT_ENGINE_OK) return status;
    if (plan->missing == DUOSTAT_MISSING_RAISE) {
        // Only the columns that some pair uses: a missing value in any other
        // column is never read, so it is no error.
        std::vector<char> used(static_cast<std::size_t>(k), 0);
        for (int64_t p = 0; p < 2 * pairCount; ++p) used[static_cast<std::size_t>(pairs[p])] = 1;
        for (int64_t row = 0; row < rows; ++row) {
            for (int32_t c = 0; c < k; ++c) {
                if (used[static_cast<std::size_t>(c)] && columns[c][row] != columns[c][row]) {
                    return MissingAt(where, row, c, DUOSTAT_ARGUMENT_COLUMNS);
                }
            }
        }
    }
    // Each pair's values go straight to their first place; the second
    // place, when there is one, is copied from the first piece by piece.
    const std::uint64_t run = NewRun();
    const auto jobAt = [&](std::int64_t p) {
        return RollingJob{plan,
                          columns[pairs[2 * p]],
                          columns[pairs[2 * p + 1]],
                          rows,
                          &output,
                          1,
                          {results + offsets[2 * p], 0, rowStride},
                          run,
                          p};
    };
    const auto copy = [&](const RollingJob& job, std::int64_t first, std::int64_t end) {
        const int64_t second = offsets[2 * job.pair + 1];
        if (second < 0) return;
        const int64_t a = PositionOfStep(job, first), b = PositionOfStep(job, end - 1);
        for (int64_t i = std::min(a, b); i <= std::max(a, b); ++i) {
            results[second + i * rowStride] = job.to.base[i * rowStride];
        }
    };
    return RunJobs(*plan, pairCount, rows, jobAt, copy) ? DUOSTAT_ENGINE_OK : DUOSTAT_ENGINE_CANCELLED;
}
