/* The R package's native routines, registered in init.c and called from
 * R/ through .Call. Each checks its arguments and raises R errors. */
#ifndef DUOSTAT_R_CALLS_H
#define DUOSTAT_R_CALLS_H

#include <Rinternals.h>

/* One window of x and y: a double. */
SEXP DuostatRWindow(SEXP measureName, SEXP x, SEXP y, SEXP period, SEXP shift, SEXP xForward, SEXP yForward,
                    SEXP output, SEXP missing);

/* Rolling windows: a double vector of x's length, or for output "all" a
 * matrix with a named column per output. */
SEXP DuostatRRolling(SEXP measureName, SEXP x, SEXP y, SEXP period, SEXP output, SEXP minPeriods, SEXP missing,
                     SEXP newestFirst, SEXP mode, SEXP threads);

/* The k x k matrix of a double matrix's columns (no dimnames). */
SEXP DuostatRMatrix(SEXP measureName, SEXP matrix, SEXP output, SEXP missing, SEXP threads);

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
