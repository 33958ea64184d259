// Spearman's rank correlation with the tie correction, and the statistics of
// the test on the sum of squared rank differences. The export takes its two
// scratch arrays from the C heap; the routine below takes them from whatever
// heap it is handed, so that tests can make allocation fail or count it.
#ifndef DUOSTAT_MEASURES_SPEARMAN_H
#define DUOSTAT_MEASURES_SPEARMAN_H

#include <cstdint>

#include "support/scratch.h"

namespace duostat {

// Spearman's export with its arguments and results, its scratch arrays taken
// from `heap`: two blocks of n doubles, the one for x first, both released
// (x's first) before it returns. Returns 0.0 without touching the heap or
// the arrays under the guard, and 0.0 without reading the arrays when a block
// cannot be had, including when n doubles do not fit in size_t bytes.
double SpearmanUsing(const ScratchAllocator& heap, const double* x, std::int32_t xForward, const double* y,
                     std::int32_t yForward, std::int32_t length, std::int32_t shift, std::int32_t period,
                     std::int32_t output);

}  // namespace duostat

#endif  // DUOSTAT_MEASURES_SPEARMAN_H
