// The per-column work of the matrix: Pearson's deviations, Spearman's
// doubled midranks and Kendall's order and ranks.

#include "matrix_columns.h"

#include "engine_seam.h"

namespace duostat_engine {

// An empty column comes out as not missing and finite, since neither flag is touched.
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

// Two passes, as the deviations need the finished mean, which is also handed back for the
// cross-products with other columns. Both sums run plainly in row order; regrouping them could
// change the last bits and break the match with the definition. The caller skips columns with
// fewer than two rows, so the division is never by zero.
double PearsonColumn(const double* column, std::int64_t rows, double& mean) {
    double sum = 0.0;
    for (std::int64_t k = 0; k < rows; ++k) sum = sum + column[k];
    mean = sum / static_cast<std::int32_t>(rows);
    double squares = 0.0;
    for (std::int64_t k = 0; k < rows; ++k) {
        const double deviation = column[k] - mean;
        squares = squares + deviation * deviation;
    }
    return squares;
}

namespace {

// The column's values in ascending order into scratch.values, each one's
// row beside it in scratch.rows (ties in any order).
void SortRows(const double* column, std::int64_t rows, SortScratch& scratch) {
    scratch.values.resize(static_cast<std::size_t>(rows));
    scratch.rows.resize(static_cast<std::size_t>(rows));
    for (std::int64_t k = 0; k < rows; ++k) {
        scratch.values[static_cast<std::size_t>(k)] = column[k];
        scratch.rows[static_cast<std::size_t>(k)] = static_cast<std::int32_t>(k);
    }
    duostat::SortPaired(scratch.values.data(), scratch.rows.data(), static_cast<std::int32_t>(rows));
}

// The row at sorted position p.
inline std::size_t RowAt(const SortScratch& scratch, std::int64_t p) {
    return static_cast<std::size_t>(static_cast<std::int32_t>(scratch.rows[static_cast<std::size_t>(p)]));
}

}  // namespace

// Each pass of the loop that gets past the continue closes one run of equal values. For 5, 3, 5
// the runs are {3} and {5, 5}: doubled ranks 2 and 5, so ranks is 5, 2, 5, tieSum is 0 + 6 and
// squares is 4 + 2 * 25 = 54. Doubling keeps a midrank such as 2.5 an integer.
SpearmanSums SpearmanColumn(const double* column, std::int64_t rows, SortScratch& scratch,
                            std::vector<std::int32_t>& ranks) {
    SortRows(column, rows, scratch);
    const double* sorted = scratch.values.data();
    ranks.resize(static_cast<std::size_t>(rows));
    std::int64_t tieSum = 0;
    std::int64_t squares = 0;
    std::int64_t start = 0;
    for (std::int64_t k = 1; k <= rows; ++k) {
        // k reaches rows so that the last run is closed too; testing k < rows first keeps
        // sorted[k] within the array.
        if (k < rows && sorted[k] == sorted[start]) continue;
        // Positions start .. k - 1 (ranks start + 1 .. k) share their mean.
        const std::int64_t doubled = (start + 1) + k;
        const std::int64_t t = k - start;
        for (std::int64_t p = start; p < k; ++p) ranks[RowAt(scratch, p)] = static_cast<std::int32_t>(doubled);
        tieSum += t * t * t - t;
        squares += t * doubled * doubled;
        start = k;
    }
    return {duostat::CountAsDouble(tieSum), squares};
}

// Ranks here are dense and start at 0, tied values sharing one: 5, 3, 5 gives 1, 0, 1 and distinct
// 2.
void KendallColumnOf(const double* column, std::int64_t rows, SortScratch& scratch, KendallColumn& into) {
    SortRows(column, rows, scratch);
    const double* sorted = scratch.values.data();
    into.ranks.resize(static_cast<std::size_t>(rows));
    into.ties = NO_TIES;
    std::int32_t rank = 0;
    std::int64_t start = 0;
    for (std::int64_t k = 1; k <= rows; ++k) {
        if (k < rows && sorted[k] == sorted[start]) continue;
        for (std::int64_t p = start; p < k; ++p) into.ranks[RowAt(scratch, p)] = rank;
        AddTieRun(into.ties, k - start);
        ++rank;
        start = k;
    }
    into.distinct = rank;
}

// A counting sort on the dense ranks, needing no comparison of values. Ranks 1, 0, 1 give counts
// 0, 1, 3 after the running sum, and order 1, 0, 2.
void KendallOrder(const KendallColumn& column, std::vector<std::int32_t>& order, std::vector<std::int32_t>& counts) {
    const std::size_t rows = column.ranks.size();
    counts.assign(static_cast<std::size_t>(column.distinct) + 1, 0);
    // Tallying one slot up makes the running sum leave in counts[r] the first position of rank r.
    for (std::int32_t rank : column.ranks) ++counts[static_cast<std::size_t>(rank) + 1];
    for (std::size_t r = 1; r < counts.size(); ++r) counts[r] += counts[r - 1];
    order.resize(rows);
    for (std::size_t row = 0; row < rows; ++row) {
        // The increment moves the rank's next free position on, so tied rows stay in ascending row
        // order.
        order[static_cast<std::size_t>(counts[static_cast<std::size_t>(column.ranks[row])]++)] =
            static_cast<std::int32_t>(row);
    }
}

}  // namespace duostat_engine
