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

// Spearman's rs with midranks, ranking each series by std::sort of indices,
// with the scratch arrays taken from std::vector.
double SpearmanStdSort(const double* x, const double* y, int n);

}  // namespace reference

#endif
