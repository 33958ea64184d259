/* The R package's native routines, registered in init.c and called from
 * R/ through .Call. Each checks its arguments and raises R errors. */
#ifndef DUOSTAT_R_CALLS_H
#define DUOSTAT_R_CALLS_H

#include <Rinternals.h>

/* One window of x and y: a double. */
SEXP DuostatRWindow(SEXP measureName, SEXP x, SEXP y, SEXP period, SEXP shift, SEXP xForward, SEXP yForward,
                    SEXP output, SEXP missing, SEXP rules);

/* Rolling windows: a double vector of x's length, or for output "all" a
 * matrix with a named column per output. */
SEXP DuostatRRolling(SEXP measureName, SEXP x, SEXP y, SEXP period, SEXP output, SEXP minPeriods, SEXP missing,
                     SEXP newestFirst, SEXP threads, SEXP rules, SEXP mode);

/* TRUE when a rolling window whose value in `values` (one per row of x
 * and y, as DuostatRRolling gives them) is NaN, not NA, has no spread: x or
 * y takes a single value among the pairs it computes on (its complete
 * pairs when `omit`, else all its pairs, which must then be complete).
 * Windows of `period` rows, in time order or the host's (`newestFirst`). */
SEXP DuostatRSpreadless(SEXP values, SEXP x, SEXP y, SEXP period, SEXP omit, SEXP newestFirst);

/* The k x k matrix of a double matrix's columns, or with `other` (a double
 * matrix of as many rows, or NULL) the k x ncol(other) matrix of each
 * column against each of other's; no dimnames. */
SEXP DuostatRMatrix(SEXP measureName, SEXP matrix, SEXP other, SEXP output, SEXP missing, SEXP threads, SEXP rules);

/* The exact probability of Kendall's score s = concordant - discordant over
 * n pairs without ties under no association, for an alternative (0 two
 * sides, 1 greater, 2 less): a double, NaN where the engine has none. */
SEXP DuostatRKendallExact(SEXP pairs, SEXP score, SEXP alternative);

/* The most pairs the engine's exact Kendall probability takes. */
SEXP DuostatRKendallExactLimit(void);

/* The outputs of a measure: a named integer vector. */
SEXP DuostatROutputs(SEXP measureName);

/* The engine's table of outputs by measure (EngineOutputs in arguments.h),
 * for the tests. */
SEXP DuostatREngineOutputs(void);

/* The engine's kernel forms, for the tests: a list of `kernel`, the form
 * in use, and `available`, the forms this processor runs in priority
 * order (DUOSTAT_ENGINE_KERNELS, read once per process, forces one). */
SEXP DuostatREngineKernels(void);

/* The engine's version string. */
SEXP DuostatRVersion(void);

#endif /* DUOSTAT_R_CALLS_H */
