/*
 * The R package's reading of its arguments: every R value that reaches the
 * engine is turned here into the engine's types, or refused with an R error
 * (Rf_error, which does not return) whose message names the argument and
 * what was expected. Here are checked only what the engine cannot see (an
 * R value's type, NA, a number beyond the int range); names are found and
 * ranges checked by the engine, and its refusals are raised in its words
 * (EngineRefusal).
 */
#ifndef DUOSTAT_R_ARGUMENTS_H
#define DUOSTAT_R_ARGUMENTS_H

#include <stdint.h>

#include <Rinternals.h>

#include "duostat_engine.h"

/* A series as the engine takes it: its doubles and their count. `owner` is
 * the R vector that holds them (the argument itself, or a protected copy
 * when integers or logicals were converted). */
typedef struct Series {
    const double* values;
    int64_t count;
    SEXP owner;
} Series;

/* x or y (`name`) as one series of doubles: a numeric or logical vector, or
 * a one-column matrix (a ts, zoo or xts series is one of these). Integers
 * and logicals are converted, NA_integer_ becoming NA_real_. Adds one entry
 * to the protection stack, which the caller releases. */
Series SeriesArgument(SEXP value, const char* name);

/* An R error with the engine's words for `status` (not DUOSTAT_ENGINE_OK)
 * and its `where`, the arguments in snake_case as R names them; `name` is
 * the text given to the Find call refused, null otherwise. */
void EngineRefusal(int32_t status, const DuostatWhere* where, const char* name);

/* The engine's measure for "pearson", "kendall" or "spearman", found by the
 * engine (any case, '_' and '-' ignored). */
int32_t MeasureArgument(SEXP value);

/* The engine's missing-value policy for "propagate", "omit", "raise" or
 * "library", found by the engine. */
int32_t MissingArgument(SEXP value);
/* A rolling run's mode by name ("library", "running"), in the engine's words. */
int32_t ModeArgument(SEXP value);

/* The engine's rules for "statistic" or "library", found by the engine. */
int32_t RulesArgument(SEXP value);

/* The output number for `value`: a name of one of `measure`'s outputs, the
 * library's ("FisherZ") or the snake_case one ("fisher_z"), found by the
 * engine; or a number, which the engine's call checks. With `allowAll`
 * non-zero, "all" (any case) gives OUTPUT_ALL: every output of the measure. */
#define OUTPUT_ALL (-1)
int32_t OutputArgument(int32_t measure, SEXP value, int allowAll);

/* The snake_case name of output `output` of `measure` ("fisher_z"), from
 * the engine's table (static: never freed). */
const char* OutputName(int32_t measure, int32_t output);

/* How many outputs `measure` has (what "all" gives: the library's, then
 * the engine's statistics), written to `outputs` in the table's order
 * unless it is null. */
int32_t AllOutputs(int32_t measure, int32_t* outputs);

/* Every output of `measure` as a named integer vector (name: number), the
 * library's and then the engine's own statistics, as the engine's table
 * lists them. */
SEXP OutputTable(int32_t measure);

/* The engine's table of outputs for R: a list named by measure, each a list
 * of the outputs' number, name ("FisherZ"), key ("fisher_z") and library
 * (TRUE for the library's own outputs), in the table's order. */
SEXP EngineOutputs(void);

/* One whole number (no NA, no fraction) as a 64-bit count, for the engine
 * to check; beyond +-2^53 it is taken as that (no series is that long). */
int64_t CountArgument(SEXP value, const char* name);

/* One whole number (no NA, no fraction) as an int, for the engine to check.
 * With `largestAbove` non-zero a number above INT32_MAX is taken as
 * INT32_MAX (no window holds more pairs, no process more threads);
 * otherwise, as below INT32_MIN, it is refused. */
int32_t IntArgument(SEXP value, const char* name, int largestAbove);

/* TRUE or FALSE (a logical, or a number 0 or 1), not NA. */
int FlagArgument(SEXP value, const char* name);

/* The engine's thread count: NULL gives 0 (every core), otherwise a whole
 * number (IntArgument), which the engine checks; 1 in a process forked from
 * the one that loaded the package (see NoteLoadingProcess). */
int32_t ThreadsArgument(SEXP value);

/* Records the process that loads the package; called once, at loading. */
void NoteLoadingProcess(void);

#endif /* DUOSTAT_R_ARGUMENTS_H */
