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

PearsonColumnSums PearsonColumn(const double* column, std::int64_t rows) {
    double sum = 0.0;
    for (std::int64_t k = 0; k < rows; ++k) sum = sum + column[k];
    const double mean = sum / static_cast<std::int32_t>(rows);
    double squares = 0.0;
    for (std::int64_t k = 0; k < rows; ++k) {
        const double deviation = column[k] - mean;
        squares = squares + deviation * deviation;
    }
    return {mean, squares};
}

namespace {

// Row indices in ascending order of value, ties in any order.
void SortRows(const double* column, std::int64_t rows, std::vector<std::int32_t>& order) {
    order.resize(static_cast<std::size_t>(rows));
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [column](std::int32_t a, std::int32_t b) { return column[a] < column[b]; });
}

}  // namespace

SpearmanSums SpearmanColumn(const double* column, std::int64_t rows, std::vector<std::int32_t>& order,
                            std::vector<std::int32_t>& ranks) {
    SortRows(column, rows, order);
    ranks.resize(static_cast<std::size_t>(rows));
    std::int64_t tieSum = 0;
    std::int64_t squares = 0;
    std::int64_t start = 0;
    for (std::int64_t k = 1; k <= rows; ++k) {
        if (k < rows && column[order[k]] == column[order[start]]) continue;
        // Positions start .. k - 1 (ranks start + 1 .. k) share their mean.
        const std::int64_t doubled = (start + 1) + k;
        const std::int64_t t = k - start;
        for (std::int64_t p = start; p < k; ++p) ranks[order[p]] = static_cast<std::int32_t>(doubled);
        tieSum += t * t * t - t;
        squares += t * doubled * doubled;
        start = k;
    }
    return {duostat::CountAsDouble(tieSum), squares};
}

void KendallColumnOf(const double* column, std::int64_t rows, std::vector<std::int32_t>& order, KendallColumn& into) {
    SortRows(column, rows, order);
    into.ranks.resize(static_cast<std::size_t>(rows));
    into.ties = NO_TIES;
    std::int32_t rank = 0;
    std::int64_t start = 0;
    for (std::int64_t k = 1; k <= rows; ++k) {
        if (k < rows && column[order[k]] == column[order[start]]) continue;
        for (std::int64_t p = start; p < k; ++p) into.ranks[order[p]] = rank;
        AddTieRun(into.ties, k - start);
        ++rank;
        start = k;
    }
    into.distinct = rank;
}

void KendallOrder(const KendallColumn& column, std::vector<std::int32_t>& order, std::vector<std::int32_t>& counts) {
    const std::size_t rows = column.ranks.size();
    counts.assign(static_cast<std::size_t>(column.distinct) + 1, 0);
    for (std::int32_t rank : column.ranks) ++counts[static_cast<std::size_t>(rank) + 1];
    for (std::size_t r = 1; r < counts.size(); ++r) counts[r] += counts[r - 1];
    order.resize(rows);
    for (std::size_t row = 0; row < rows; ++row) {
        order[static_cast<std::size_t>(counts[static_cast<std::size_t>(column.ranks[row])]++)] =
            static_cast<std::int32_t>(row);
    }
}

}  // namespace duostat_engine
