// The matrix of a measure over k columns, and one series against each
// column: the plain definition, each pair of columns handed whole to the
// per-window definition.

#include <algorithm>
#include <vector>

#include "window_value.h"

using namespace duostat_engine;

namespace {

// The value for the pair (a, b), both read forward in full, or NaN when
// fewer than `needed` pairs are usable.
double PairValue(const DuostatSpec& spec, std::int32_t output, const double* a, const double* b, std::int64_t rows,
                 std::int64_t needed) {
    thread_local Gathered scratch;
    thread_local Gathered complete;
    Pairs pairs = {a, b, 1, 1, rows};
    if (spec.missing == DUOSTAT_MISSING_PROPAGATE && HoldsMissing(pairs)) return LibraryNaN();
    if (spec.missing == DUOSTAT_MISSING_OMIT) {
        const std::int64_t m = GatherComplete(pairs, complete);
        pairs = {complete.x.data(), complete.y.data(), 1, 1, m};
    }
    if (pairs.n < needed) return LibraryNaN();
    return WindowValue(spec.measure, output, pairs, scratch);
}

bool ColumnMissing(const double* column, std::int64_t rows, std::int64_t& row) {
    for (row = 0; row < rows; ++row) {
        if (column[row] != column[row]) return true;
    }
    return false;
}

}  // namespace

extern "C" int32_t DuostatMatrix(const DuostatSpec* spec, int32_t output, const double* const* columns, int64_t rows,
                                 int32_t k, const double* against, double* result, DuostatWhere* where) {
    if (spec == nullptr || ExportOf(spec->measure) == nullptr || !IsOutputOf(spec->measure, output) ||
        columns == nullptr || result == nullptr || rows < 0 || rows > INT32_MAX || k < 0 || spec->minPeriods < 0 ||
        spec->missing < DUOSTAT_MISSING_PROPAGATE || spec->missing > DUOSTAT_MISSING_LIBRARY) {
        return DUOSTAT_ENGINE_BAD_ARGUMENT;
    }
    for (int32_t c = 0; c < k; ++c) {
        if (columns[c] == nullptr) return DUOSTAT_ENGINE_BAD_ARGUMENT;
    }
    if (spec->missing == DUOSTAT_MISSING_RAISE) {
        // The first missing cell by row, then by column; `against` counts as
        // column -1.
        int64_t best = rows;
        int32_t column = 0;
        int64_t row;
        if (against != nullptr && ColumnMissing(against, rows, row)) {
            best = row;
            column = -1;
        }
        for (int32_t c = 0; c < k; ++c) {
            if (ColumnMissing(columns[c], rows, row) && row < best) {
                best = row;
                column = c;
            }
        }
        if (best < rows) {
            if (where != nullptr) *where = {best, column};
            return DUOSTAT_ENGINE_MISSING_VALUE;
        }
    }
    const int64_t needed = std::max<int64_t>(std::max<int32_t>(spec->minPeriods, 2), 2);
    if (against != nullptr) {
        for (int32_t c = 0; c < k; ++c) result[c] = PairValue(*spec, output, against, columns[c], rows, needed);
        return DUOSTAT_ENGINE_OK;
    }
    for (int32_t a = 0; a < k; ++a) {
        for (int32_t b = 0; b < k; ++b) {
            result[static_cast<int64_t>(a) * k + b] = PairValue(*spec, output, columns[a], columns[b], rows, needed);
        }
    }
    return DUOSTAT_ENGINE_OK;
}
