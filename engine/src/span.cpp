// The geometry of a rolling run's windows: which rows a position covers, how
// many of them are complete, and whether the position gets a value, by the
// rules the runs follow (rolling.h, duostat_engine.h).

#include <algorithm>

#include "checks.h"
#include "duostat_engine.h"

using namespace duostat_engine;

namespace {

bool RowMissing(const double* x, const double* y, std::int64_t row) {
    return (x != nullptr && x[row] != x[row]) || (y != nullptr && y[row] != y[row]);
}

// Usable pairs of a window of n rows with `complete` of them complete, and
// whether it gets a value.
std::int64_t Usable(const DuostatPlan& plan, std::int64_t n, std::int64_t complete) {
    return plan.missing == DUOSTAT_MISSING_OMIT ? complete : n;
}

bool Computed(const DuostatPlan& plan, std::int64_t n, std::int64_t complete) {
    const std::int64_t needed = std::max(plan.minPeriods, 2);
    const bool whole = plan.missing == DUOSTAT_MISSING_OMIT || plan.missing == DUOSTAT_MISSING_LIBRARY;
    return Usable(plan, n, complete) >= needed && (whole || complete == n);
}

std::int32_t CheckRun(const DuostatPlan* plan, std::int64_t count, DuostatWhere* where) {
    const std::int32_t status = CheckRollingPlan(plan, where);
    return status != DUOSTAT_ENGINE_OK ? status : CheckAtLeast(count, 0, DUOSTAT_ARGUMENT_COUNT, where);
}

}  // namespace

extern "C" int32_t DuostatRollingSpan(const DuostatPlan* plan, const double* x, const double* y, int64_t count,
                                      int64_t position, DuostatSpan* span, DuostatWhere* where) {
    int32_t status = CheckRun(plan, count, where);
    if (status == DUOSTAT_ENGINE_OK) status = CheckPointer(span, DUOSTAT_ARGUMENT_RESULTS, where);
    if (status == DUOSTAT_ENGINE_OK) status = CheckAtLeast(position, 0, DUOSTAT_ARGUMENT_POSITION, where);
    if (status == DUOSTAT_ENGINE_OK && position >= count) {
        Refusal refusal;
        refusal.value = position;
        refusal.limit = count - 1;
        status = Refuse(where, DUOSTAT_REASON_TOO_LARGE, DUOSTAT_ARGUMENT_POSITION, refusal);
    }
    if (status != DUOSTAT_ENGINE_OK) return status;
    const int64_t reach = plan->period - 1;
    const int64_t first = plan->newestFirst != 0 ? position : std::max<int64_t>(0, position - reach);
    const int64_t last = plan->newestFirst != 0 ? std::min(count - 1, position + reach) : position;
    const int64_t n = last - first + 1;
    // Without series no row is missing, and nothing need be read.
    int64_t complete = n;
    if (x != nullptr || y != nullptr) {
        complete = 0;
        for (int64_t row = first; row <= last; ++row) complete += RowMissing(x, y, row) ? 0 : 1;
    }
    *span = {first, last, n, complete, Usable(*plan, n, complete), Computed(*plan, n, complete) ? 1 : 0, 0};
    return DUOSTAT_ENGINE_OK;
}

extern "C" int32_t DuostatRollingUsable(const DuostatPlan* plan, const double* x, const double* y, int64_t count,
                                        int64_t* usable, int8_t* computed, DuostatWhere* where) {
    const int32_t status = CheckRun(plan, count, where);
    if (status != DUOSTAT_ENGINE_OK) return status;
    // Step s adds the row of its position and drops the row `period` steps
    // back, as the runs do: in time order the rows rise, with newestFirst
    // they fall.
    const bool newestFirst = plan->newestFirst != 0;
    int64_t missing = 0;
    for (int64_t s = 0; s < count; ++s) {
        const int64_t position = newestFirst ? count - 1 - s : s;
        missing += RowMissing(x, y, position) ? 1 : 0;
        if (s >= plan->period) {
            const int64_t leaving = newestFirst ? position + plan->period : position - plan->period;
            missing -= RowMissing(x, y, leaving) ? 1 : 0;
        }
        const int64_t n = std::min<int64_t>(s + 1, plan->period);
        if (usable != nullptr) usable[position] = Usable(*plan, n, n - missing);
        if (computed != nullptr) computed[position] = Computed(*plan, n, n - missing) ? 1 : 0;
    }
    return DUOSTAT_ENGINE_OK;
}
