// Rolling windows over one pair of series and over many pairs of columns:
// the plain definition, every window handed to the library's export (in
// place where the export can address it, which is every window of a series
// of at least six values without omitted pairs).

#include <algorithm>
#include <vector>

#include "window_value.h"

namespace duostat_engine {
namespace {

// The window at `position`: in time order the rows position, position - 1,
// ... (at most `period`), with newestFirst the elements position,
// position + 1, ...
Pairs WindowAt(const double* x, const double* y, std::int64_t count, std::int32_t period, bool newestFirst,
               std::int64_t position) {
    if (newestFirst) return {x + position, y + position, 1, 1, std::min<std::int64_t>(period, count - position)};
    return {x + position, y + position, -1, -1, std::min<std::int64_t>(period, position + 1)};
}

// Checks a spec for a rolling run; returns DUOSTAT_ENGINE_OK when it holds.
std::int32_t CheckRolling(const DuostatSpec* spec) {
    if (spec == nullptr || ExportOf(spec->measure) == nullptr || spec->period < 2 || spec->minPeriods < 1 ||
        spec->minPeriods > spec->period || spec->missing < DUOSTAT_MISSING_PROPAGATE ||
        spec->missing > DUOSTAT_MISSING_LIBRARY) {
        return DUOSTAT_ENGINE_BAD_ARGUMENT;
    }
    return DUOSTAT_ENGINE_OK;
}

// The first row holding a NaN in either series, x before y, or false.
bool FirstMissing(const double* x, const double* y, std::int64_t count, DuostatWhere* where) {
    for (std::int64_t row = 0; row < count; ++row) {
        if (x[row] != x[row] || y[row] != y[row]) {
            if (where != nullptr) {
                where->row = row;
                where->column = x[row] != x[row] ? 0 : 1;
            }
            return true;
        }
    }
    return false;
}

}  // namespace

// Positions first .. end - 1 of one pair, every output, into
// results[j * stride + position]. No missing value remains to be raised.
void RollPlain(const DuostatSpec& spec, const double* x, const double* y, std::int64_t count,
               const std::int32_t* outputs, std::int32_t outputCount, double* results, std::int64_t stride,
               std::int64_t first, std::int64_t end) {
    thread_local Gathered scratch;
    thread_local Gathered complete;
    const ExportFunction call = ExportOf(spec.measure);
    const std::int64_t needed = std::max<std::int32_t>(spec.minPeriods, 2);
    const bool inPlace = count >= 6 && count <= INT32_MAX && spec.missing != DUOSTAT_MISSING_OMIT;
    for (std::int64_t i = first; i < end; ++i) {
        Pairs pairs = WindowAt(x, y, count, spec.period, spec.newestFirst != 0, i);
        bool none = false;
        if (spec.missing == DUOSTAT_MISSING_PROPAGATE) {
            none = HoldsMissing(pairs);
        } else if (spec.missing == DUOSTAT_MISSING_OMIT) {
            const std::int64_t m = GatherComplete(pairs, complete);
            pairs = {complete.x.data(), complete.y.data(), 1, 1, m};
        }
        none = none || pairs.n < needed;
        for (std::int32_t j = 0; j < outputCount; ++j) {
            double value;
            if (none) {
                value = LibraryNaN();
            } else if (inPlace && outputs[j] <= LastOutputOf(spec.measure)) {
                // The export reads this very window: time order is a backward
                // read from row i, the host's order a forward read from i.
                const std::int32_t length = static_cast<std::int32_t>(count);
                const std::int32_t shift = static_cast<std::int32_t>(spec.newestFirst != 0 ? i : count - 1 - i);
                const std::int32_t forward = spec.newestFirst != 0 ? 1 : 0;
                value = call(x, forward, y, forward, length, shift, spec.period, outputs[j]);
            } else {
                value = WindowValue(spec.measure, outputs[j], pairs, scratch);
            }
            results[j * stride + i] = value;
        }
    }
}

}  // namespace duostat_engine

using namespace duostat_engine;

extern "C" int32_t DuostatRolling(const DuostatSpec* spec, const double* x, const double* y, int64_t count,
                                  const int32_t* outputs, int32_t outputCount, double* results, DuostatWhere* where) {
    if (CheckRolling(spec) != DUOSTAT_ENGINE_OK || x == nullptr || y == nullptr || outputs == nullptr ||
        results == nullptr || count < 0 || outputCount < 1) {
        return DUOSTAT_ENGINE_BAD_ARGUMENT;
    }
    for (int32_t j = 0; j < outputCount; ++j) {
        if (!IsOutputOf(spec->measure, outputs[j])) return DUOSTAT_ENGINE_BAD_ARGUMENT;
    }
    if (spec->missing == DUOSTAT_MISSING_RAISE && FirstMissing(x, y, count, where)) {
        return DUOSTAT_ENGINE_MISSING_VALUE;
    }
    RollPlain(*spec, x, y, count, outputs, outputCount, results, count, 0, count);
    return DUOSTAT_ENGINE_OK;
}

extern "C" int32_t DuostatRollingPairs(const DuostatSpec* spec, int32_t output, const double* const* columns,
                                       int64_t rows, int32_t k, const int32_t* pairs, int64_t pairCount,
                                       double* results, const int64_t* offsets, int64_t rowStride,
                                       DuostatWhere* where) {
    if (CheckRolling(spec) != DUOSTAT_ENGINE_OK || columns == nullptr || pairs == nullptr || results == nullptr ||
        offsets == nullptr || rows < 0 || k < 1 || pairCount < 0 || !IsOutputOf(spec->measure, output)) {
        return DUOSTAT_ENGINE_BAD_ARGUMENT;
    }
    for (int64_t p = 0; p < 2 * pairCount; ++p) {
        if (pairs[p] < 0 || pairs[p] >= k || columns[pairs[p]] == nullptr) return DUOSTAT_ENGINE_BAD_ARGUMENT;
    }
    if (spec->missing == DUOSTAT_MISSING_RAISE) {
        // Only the columns that some pair uses.
        std::vector<char> used(static_cast<std::size_t>(k), 0);
        for (int64_t p = 0; p < 2 * pairCount; ++p) used[static_cast<std::size_t>(pairs[p])] = 1;
        for (int64_t row = 0; row < rows; ++row) {
            for (int32_t c = 0; c < k; ++c) {
                if (used[static_cast<std::size_t>(c)] && columns[c][row] != columns[c][row]) {
                    if (where != nullptr) *where = {row, c};
                    return DUOSTAT_ENGINE_MISSING_VALUE;
                }
            }
        }
    }
    std::vector<double> values(static_cast<std::size_t>(rows));
    for (int64_t p = 0; p < pairCount; ++p) {
        RollPlain(*spec, columns[pairs[2 * p]], columns[pairs[2 * p + 1]], rows, &output, 1, values.data(), rows, 0,
                  rows);
        for (int64_t side = 0; side < 2; ++side) {
            const int64_t offset = offsets[2 * p + side];
            if (offset < 0) continue;
            for (int64_t i = 0; i < rows; ++i) results[offset + i * rowStride] = values[static_cast<std::size_t>(i)];
        }
    }
    return DUOSTAT_ENGINE_OK;
}
