// The per-window definitions of the engine: the library's exports called on
// the window in place where the export can address it, or on a copy where
// it cannot (a window of fewer than six elements' array, omitted pairs, a
// series longer than 32-bit counts reach).

#include "window_value.h"

#include <cstring>
#include <limits>

#include "checks.h"
#include "duostat.h"
#include "kendall_statistics.h"
#include "engine_seam.h"

namespace duostat_engine {

double LibraryNaN() {
    const std::uint64_t bits = 0xFFF8000000000000u;
    double nan;
    std::memcpy(&nan, &bits, sizeof nan);
    return nan;
}

ExportFunction ExportOf(std::int32_t measure) {
    switch (measure) {
    case DUOSTAT_ENGINE_PEARSON:
        return Pearson;
    case DUOSTAT_ENGINE_KENDALL:
        return Kendall;
    case DUOSTAT_ENGINE_SPEARMAN:
        return Spearman;
    default:
        return nullptr;
    }
}

std::int32_t LastOutputOf(std::int32_t measure) {
    switch (measure) {
    case DUOSTAT_ENGINE_PEARSON:
        return Significance;
    case DUOSTAT_ENGINE_KENDALL:
        return NormalScore;
    case DUOSTAT_ENGINE_SPEARMAN:
        return SquaredRankDiffZ;
    default:
        return -1;
    }
}

bool IsOutputOf(std::int32_t measure, std::int32_t output) {
    return (output >= 0 && output <= LastOutputOf(measure)) ||
           (measure == DUOSTAT_ENGINE_KENDALL && IsKendallStatistic(output));
}

bool HoldsMissing(const Pairs& p) {
    bool missing = false;
    for (std::int64_t k = 0; k < p.n; ++k) {
        const double xv = p.x[k * p.xStep];
        const double yv = p.y[k * p.yStep];
        missing |= (xv != xv) | (yv != yv);
    }
    return missing;
}

std::int64_t GatherComplete(const Pairs& p, Gathered& into) {
    into.x.resize(static_cast<std::size_t>(p.n));
    into.y.resize(static_cast<std::size_t>(p.n));
    std::int64_t m = 0;
    for (std::int64_t k = 0; k < p.n; ++k) {
        const double xv = p.x[k * p.xStep];
        const double yv = p.y[k * p.yStep];
        if (xv != xv || yv != yv) continue;
        into.x[static_cast<std::size_t>(m)] = xv;
        into.y[static_cast<std::size_t>(m)] = yv;
        ++m;
    }
    return m;
}

namespace {

// The smallest array the export computes a window of: below six elements it
// returns its guard result.
constexpr std::int64_t SMALLEST_ARRAY = 6;

}  // namespace

double ExportValue(std::int32_t measure, std::int32_t output, const Pairs& p, Gathered& scratch) {
    const ExportFunction call = ExportOf(measure);
    const std::int32_t n = static_cast<std::int32_t>(p.n);
    // The window as a forward series of its own, padded to six elements: the
    // export reads exactly the n window values, in window order.
    const std::size_t size = static_cast<std::size_t>(n < SMALLEST_ARRAY ? SMALLEST_ARRAY : n);
    if (scratch.x.size() < size) {
        scratch.x.resize(size);
        scratch.y.resize(size);
    }
    double* x = scratch.x.data();
    double* y = scratch.y.data();
    for (std::int32_t k = 0; k < n; ++k) {
        x[k] = p.x[k * p.xStep];
        y[k] = p.y[k * p.yStep];
    }
    for (std::size_t k = static_cast<std::size_t>(n); k < size; ++k) x[k] = y[k] = 0.0;
    return call(x, 1, y, 1, static_cast<std::int32_t>(size), 0, n, output);
}

namespace {

// Kendall's statistic `output` of the window by its definition: the
// library's pair counts of the window, and the tie runs of each series from
// a sorted copy. NaN for a window holding a NaN or an infinity, and for one
// too long for the sort.
double KendallStatisticOf(std::int32_t output, const Pairs& p, Gathered& scratch) {
    if (p.n >= FULL_SORT_LIMIT) return LibraryNaN();
    const std::size_t n = static_cast<std::size_t>(p.n);
    if (scratch.x.size() < n) {
        scratch.x.resize(n);
        scratch.y.resize(n);
    }
    double* x = scratch.x.data();
    double* y = scratch.y.data();
    bool finite = true;
    for (std::size_t k = 0; k < n; ++k) {
        x[k] = p.x[static_cast<std::ptrdiff_t>(k) * p.xStep];
        y[k] = p.y[static_cast<std::ptrdiff_t>(k) * p.yStep];
        finite &= (x[k] - x[k] == 0.0) & (y[k] - y[k] == 0.0);
    }
    if (!finite) return LibraryNaN();
    const duostat::Window window = {x, y, 1, 1, static_cast<std::int32_t>(p.n)};
    const duostat::PairCounts counts = duostat::CountPairs(window, duostat::HeapScratch());
    TieRuns xRuns;
    TieRuns yRuns;
    TieRunsOf(x, y, static_cast<std::int32_t>(p.n), xRuns, yRuns);
    return KendallStatistic(output, counts, p.n, xRuns, yRuns);
}

}  // namespace

double WindowValue(std::int32_t measure, std::int32_t output, const Pairs& pairs, Gathered& scratch) {
    if (measure == DUOSTAT_ENGINE_KENDALL && IsKendallStatistic(output)) {
        return KendallStatisticOf(output, pairs, scratch);
    }
    return ExportValue(measure, output, pairs, scratch);
}

}  // namespace duostat_engine

using duostat_engine::CheckAtLeast;
using duostat_engine::CheckMeasure;
using duostat_engine::CheckMissing;
using duostat_engine::CheckOutput;
using duostat_engine::CheckPointer;
using duostat_engine::Gathered;
using duostat_engine::MissingAt;
using duostat_engine::Pairs;

extern "C" int32_t DuostatWindow(int32_t measure, int32_t output, int32_t missing, const double* x, int32_t xForward,
                                 const double* y, int32_t yForward, int64_t length, int64_t shift, int64_t period,
                                 double* result, DuostatWhere* where) {
    int32_t status = CheckMeasure(measure, where);
    if (status == DUOSTAT_ENGINE_OK) status = CheckOutput(measure, output, where);
    if (status == DUOSTAT_ENGINE_OK) status = CheckMissing(missing, where);
    if (status == DUOSTAT_ENGINE_OK) status = CheckPointer(x, DUOSTAT_ARGUMENT_X, where);
    if (status == DUOSTAT_ENGINE_OK) status = CheckPointer(y, DUOSTAT_ARGUMENT_Y, where);
    if (status == DUOSTAT_ENGINE_OK) status = CheckPointer(result, DUOSTAT_ARGUMENT_RESULTS, where);
    if (status == DUOSTAT_ENGINE_OK) status = CheckAtLeast(length, 0, DUOSTAT_ARGUMENT_LENGTH, where);
    if (status == DUOSTAT_ENGINE_OK) status = CheckAtLeast(shift, 0, DUOSTAT_ARGUMENT_SHIFT, where);
    if (status != DUOSTAT_ENGINE_OK) return status;
    const int64_t available = shift < length ? length - shift : 0;
    const int64_t n = period < 0 || period > available ? available : period;
    if (n > std::numeric_limits<std::int32_t>::max()) {
        // No window of the library holds more pairs.
        duostat_engine::Refusal refusal;
        refusal.value = n;
        refusal.limit = std::numeric_limits<std::int32_t>::max();
        return duostat_engine::Refuse(where, DUOSTAT_REASON_TOO_LARGE, DUOSTAT_ARGUMENT_PERIOD, refusal);
    }
    if (n < 2) return DUOSTAT_ENGINE_TOO_FEW;
    Pairs pairs = {xForward != 0 ? x + shift : x + (length - 1 - shift),
                   yForward != 0 ? y + shift : y + (length - 1 - shift), xForward != 0 ? 1 : -1, yForward != 0 ? 1 : -1,
                   n};
    thread_local Gathered scratch;
    thread_local Gathered complete;
    if (missing == DUOSTAT_MISSING_PROPAGATE && duostat_engine::HoldsMissing(pairs)) {
        *result = duostat_engine::LibraryNaN();
        return DUOSTAT_ENGINE_OK;
    }
    if (missing == DUOSTAT_MISSING_RAISE) {
        // The first missing cell in the order of the rows as given (x before
        // y on one row), whatever the directions.
        const int64_t xFirst = xForward != 0 ? shift : length - shift - n;
        const int64_t yFirst = yForward != 0 ? shift : length - shift - n;
        int64_t xRow = xFirst;
        while (xRow < xFirst + n && x[xRow] == x[xRow]) ++xRow;
        int64_t yRow = yFirst;
        while (yRow < yFirst + n && y[yRow] == y[yRow]) ++yRow;
        if (xRow < xFirst + n || yRow < yFirst + n) {
            const bool xCell = xRow < xFirst + n && (yRow >= yFirst + n || xRow <= yRow);
            return xCell ? MissingAt(where, xRow, 0, DUOSTAT_ARGUMENT_X)
                         : MissingAt(where, yRow, 1, DUOSTAT_ARGUMENT_Y);
        }
    }
    if (missing == DUOSTAT_MISSING_OMIT) {
        const int64_t m = duostat_engine::GatherComplete(pairs, complete);
        pairs = {complete.x.data(), complete.y.data(), 1, 1, m};
    }
    if (pairs.n < 2) return DUOSTAT_ENGINE_TOO_FEW;
    *result = duostat_engine::WindowValue(measure, output, pairs, scratch);
    return DUOSTAT_ENGINE_OK;
}

extern "C" const char* DuostatEngineVersion(void) { return DUOSTAT_ENGINE_VERSION; }
