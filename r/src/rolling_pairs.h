/* The R package's rolling windows over many pairs of columns, registered in
 * init.c and called from R/rolling_cor.R through .Call. */
#ifndef DUOSTAT_R_ROLLING_PAIRS_H
#define DUOSTAT_R_ROLLING_PAIRS_H

#include <stdint.h>

#include <Rinternals.h>

#include "duostat_engine.h"

/* A rolling run's plan from R's arguments, each checked (an R error names
 * the one at fault), with R's interrupt check as its progress callback. */
DuostatPlan RollingPlanArgument(SEXP measureName, SEXP period, SEXP minPeriods, SEXP missing, SEXP newestFirst,
                                SEXP threads, SEXP rules, SEXP mode);

/* The engine's progress callback for runs started from R: non-zero (stop)
 * when the user interrupts. */
int32_t InterruptRequested(void* context, int64_t done, int64_t total);

/* The rolling values of every pair of x's columns (y NULL), or of every
 * column of x against every column of y: a double array of dimensions
 * (rows, ncol(x), ncol(y) or ncol(x)) without dimnames. x and y are double
 * matrices with as many rows. */
SEXP DuostatRRollingPairs(SEXP measureName, SEXP x, SEXP y, SEXP period, SEXP output, SEXP minPeriods, SEXP missing,
                          SEXP newestFirst, SEXP threads, SEXP rules, SEXP mode);

/* The number of threads the engine runs on when a call asks for none: a
 * whole number. */
SEXP DuostatRThreads(void);

#endif /* DUOSTAT_R_ROLLING_PAIRS_H */
