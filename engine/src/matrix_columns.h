// What the matrix computes once per column, so that each pair of columns
// needs only the work that depends on both. Each routine reads one column
// of `rows` values forward (the order in which the matrix's per-window
// definition reads it) and states which window values it gives the same
// bits for.
#ifndef DUOSTAT_ENGINE_MATRIX_COLUMNS_H
#define DUOSTAT_ENGINE_MATRIX_COLUMNS_H

#include <cstdint>
#include <vector>

#include "kendall_statistics.h"

namespace duostat_engine {

// Whether a column holds a NaN, and whether it holds only finite values.
struct ColumnFacts {
    bool missing;
    bool finite;
};
ColumnFacts FactsOf(const double* column, std::int64_t rows);

// Scratch of the sorting routines below: a copy of the column sorted by the
// library's SortPaired, the row indices (as doubles, exactly) carried along.
// For columns of fewer than FULL_SORT_LIMIT rows.
struct SortScratch {
    std::vector<double> values;
    std::vector<double> rows;
};

// Pearson: the column's mean and the sum of squares of its deviations, as
// the library forms them for the whole column: the sum of the values in
// order, the mean as that sum over rows, each deviation value - mean, and
// sxx their squares added in order. The library's cross-products are then
// the deviations multiplied pairwise and added in row order
// (DeviationColumns). Any values (NaN and infinities follow IEEE rules
// alike).
// Returns sxx and stores the mean.
double PearsonColumn(const double* column, std::int64_t rows, double& mean);

// Spearman: twice the midrank of each value (an integer, at most 2 rows)
// into `ranks`, and the column's sums. For a column without NaN whose
// SquaredDoubledRanks is below 2^53; the ranks are those of the
// values alone (IEEE equality for ties: -0 equals +0, an infinity equals
// itself), as the library's ranking gives them.
struct SpearmanSums {
    double tieSum;             // sum of t^3 - t over the runs of t equal values, exact
    std::int64_t rankSquares;  // sum of the squared doubled ranks, exact
};
SpearmanSums SpearmanColumn(const double* column, std::int64_t rows, SortScratch& scratch,
                            std::vector<std::int32_t>& ranks);

// The largest sum of squared doubled ranks of a column of n rows,
// sum (2k)^2 over k = 1 .. n, which bounds every product and partial sum of
// the cross sums sum (2 r_a)(2 r_b): while it is below 2^53 they are exact
// integers in doubles, in any order.
constexpr std::int64_t SquaredDoubledRanks(std::int64_t n) { return 4 * (n * (n + 1) * (2 * n + 1) / 6); }

// Kendall: the column's ranks. For a column of finite values.
//   ranks    for each row, the number of distinct values below its value;
//   distinct the number of distinct values;
//   ties     the tie runs, added in ascending order of value (as
//            TieRunsOf adds them).
struct KendallColumn {
    std::vector<std::int32_t> ranks;
    std::int32_t distinct = 0;
    TieRuns ties = NO_TIES;
};
void KendallColumnOf(const double* column, std::int64_t rows, SortScratch& scratch, KendallColumn& into);

// The rows of a Kendall column in ascending order of value (ties in
// ascending order of row), from its ranks by counting: O(rows + distinct).
void KendallOrder(const KendallColumn& column, std::vector<std::int32_t>& order, std::vector<std::int32_t>& counts);

}  // namespace duostat_engine

#endif  // DUOSTAT_ENGINE_MATRIX_COLUMNS_H
