// The per-column work of the matrix: Pearson's deviations, Spearman's
// doubled midranks and Kendall's order and ranks.

#include "matrix_columns.h"

#include <algorithm>
#include <numeric>

#include "numeric/count_as_double.h"

namespace duostat_engine {

ColumnFacts FactsOf(const double* column, std::int64_t rows) {
    bool missing = false;
    bool finite = true;
    for (std::int64_t k = 0; k < rows; ++k) {
        const double v = column[k];
        missing |= v != v;
        finite &= v - v == 0.0;  // false for a NaN and for an infinity
    }
    return {missing, finite};
}

double PearsonColumn(const double* column, std::int64_t rows, RowTable& table, std::int64_t c) {
    double sum = 0.0;
    for (std::int64_t k = 0; k < rows; ++k) sum = sum + column[k];
    const double mean = sum / static_cast<std::int32_t>(rows);
    double squares = 0.0;
    double* cell = table.values.data() + c;
    for (std::int64_t k = 0; k < rows; ++k, cell += table.stride) {
        const double deviation = column[k] - mean;
        *cell = deviation;
        squares = squares + deviation * deviation;
    }
    return squares;
}

namespace {

// Row indices in ascending order of value, ties in any order.
void SortRows(const double* column, std::int64_t rows, std::vector<std::int32_t>& order) {
    order.resize(static_cast<std::size_t>(rows));
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [column](std::int32_t a, std::int32_t b) { return column[a] < column[b]; });
}

}  // namespace

SpearmanSums SpearmanColumn(const double* column, std::int64_t rows, std::vector<std::int32_t>& order, RowTable& table,
                            std::int64_t c) {
    SortRows(column, rows, order);
    std::int64_t tieSum = 0;
    std::int64_t squares = 0;
    std::int64_t start = 0;
    for (std::int64_t k = 1; k <= rows; ++k) {
        if (k < rows && column[order[k]] == column[order[start]]) continue;
        // Positions start .. k - 1 (ranks start + 1 .. k) share their mean.
        const std::int64_t doubled = (start + 1) + k;
        const std::int64_t t = k - start;
        for (std::int64_t p = start; p < k; ++p)
            table.values[order[p] * table.stride + c] = static_cast<double>(doubled);
        tieSum += t * t * t - t;
        squares += t * doubled * doubled;
        start = k;
    }
    return {duostat::CountAsDouble(tieSum), squares};
}

void KendallColumnOf(const double* column, std::int64_t rows, KendallColumn& into) {
    SortRows(column, rows, into.order);
    into.ranks.resize(static_cast<std::size_t>(rows));
    into.ties = NO_TIES;
    std::int32_t rank = 0;
    std::int64_t start = 0;
    for (std::int64_t k = 1; k <= rows; ++k) {
        if (k < rows && column[into.order[k]] == column[into.order[start]]) continue;
        for (std::int64_t p = start; p < k; ++p) into.ranks[into.order[p]] = rank;
        AddTieRun(into.ties, k - start);
        ++rank;
        start = k;
    }
    into.distinct = rank;
}

}  // namespace duostat_engine
