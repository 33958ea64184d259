// Plain loops that compute the same statistics the simplest way, as the
// yardsticks of the benchmarks. They are not part of the library.
#ifndef DUOSTAT_BENCH_REFERENCE_LOOPS_H
#define DUOSTAT_BENCH_REFERENCE_LOOPS_H

namespace reference {

// Pearson's r by two passes over forward arrays.
double PearsonTwoPass(const double* x, const double* y, int n);

// Kendall's tau-b from a pair loop that branches on the sign of each pair's
// product, as a straightforward implementation does.
double KendallBranching(const double* x, const double* y, int n);

// Kendall's tau-b by Knight's O(n log n) count, written plainly: the pairs
// sorted by x, ties by y, with std::sort; the discordant pairs counted as the
// inversions of y by a top-down merge sort that branches on each comparison;
// the tied pairs from the runs of equal values.
double KendallKnight(const double* x, const double* y, int n);

// Spearman's rs with midranks, ranking each series by std::sort of indices,
// with the scratch arrays taken from std::vector.
double SpearmanStdSort(const double* x, const double* y, int n);

// The two-sided significance of Spearman's rs as a host computes it with
// GSL: rs by gsl_stats_spearman (its workspace of 2n doubles taken per call),
// then 2 Q(|t|) by gsl_cdf_tdist_Q with t = rs sqrt((n - 2) / (1 - rs^2)).
double SpearmanGslSignificance(const double* x, const double* y, int n);

}  // namespace reference

#endif
