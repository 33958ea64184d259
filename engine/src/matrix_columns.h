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

// A table of `rows` rows and `stride` columns of doubles, row-major, so that
// the values of consecutive columns in one row lie side by side (the
// matrix's pair kernels run across columns in vector lanes).
struct RowTable {
    std::vector<double> values;
    std::int64_t stride;
    const double* Row(std::int64_t k) const { return values.data() + k * stride; }
};

// Pearson: the column's deviations from its mean into column c of the table
// and their sum of squares, as the library forms them for the whole column:
// the sum of the values in order, the mean as that sum over rows, each
// deviation value - mean, and sxx their squares added in order. The
// library's cross-products are then the deviations multiplied pairwise and
// added in row order. Any values (NaN and infinities follow IEEE rules
// alike).
double PearsonColumn(const double* column, std::int64_t rows, RowTable& table, std::int64_t c);

// Spearman: twice the midrank of each value (an integer) into column c of
// the table, and the column's sums. For a column without NaN; the ranks are
// those of the values alone (IEEE equality for ties: -0 equals +0, an
// infinity equals itself), as the library's ranking gives them. `order` is
// scratch of `rows` entries.
struct SpearmanSums {
    double tieSum;             // sum of t^3 - t over the runs of t equal values, exact
    std::int64_t rankSquares;  // sum of the squared doubled ranks, exact
};
SpearmanSums SpearmanColumn(const double* column, std::int64_t rows, std::vector<std::int32_t>& order, RowTable& table,
                            std::int64_t c);

// The largest column for which every product and partial sum of doubled
// ranks, sum (2 r_a)(2 r_b) <= sum (2k)^2 over k = 1 .. rows, is an integer
// below 2^53, so that the cross sums in doubles are exact in any order.
// (It equals the library's RANK_SUMS_EXACT_MAX_WINDOW, below which D is
// exact in the library too.)
constexpr std::int64_t RANK_DOTS_EXACT_MAX_ROWS = 189038;
constexpr std::int64_t SquaredDoubledRanks(std::int64_t n) { return 4 * (n * (n + 1) * (2 * n + 1) / 6); }
static_assert(SquaredDoubledRanks(RANK_DOTS_EXACT_MAX_ROWS) < (std::int64_t{1} << 53) &&
                  SquaredDoubledRanks(RANK_DOTS_EXACT_MAX_ROWS + 1) >= (std::int64_t{1} << 53),
              "the largest column whose doubled rank cross sums are exact");

// Kendall: the column's order and ranks. For a column of finite values.
//   order   row indices in ascending order of value (ties in any order);
//   ranks   for each row, the number of distinct values below its value;
//   distinct the number of distinct values;
//   ties    the tie runs, added in ascending order of value (as
//           SortedTieRuns adds them).
struct KendallColumn {
    std::vector<std::int32_t> order;
    std::vector<std::int32_t> ranks;
    std::int32_t distinct;
    TieRuns ties;
};
void KendallColumnOf(const double* column, std::int64_t rows, KendallColumn& into);

}  // namespace duostat_engine

#endif  // DUOSTAT_ENGINE_MATRIX_COLUMNS_H
