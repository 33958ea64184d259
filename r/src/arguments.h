/*
 * The R package's reading of its arguments: every R value that reaches the
 * engine is checked here and turned into the engine's types, or refused
 * with an R error (Rf_error, which does not return) whose message names the
 * argument and what was expected. Nothing here calls the engine.
 */
#ifndef DUOSTAT_R_ARGUMENTS_H
#define DUOSTAT_R_ARGUMENTS_H

#include <stddef.h>
#include <stdint.h>

#include <Rinternals.h>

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

/* The engine's measure for "pearson", "kendall" or "spearman" (any case). */
int32_t MeasureArgument(SEXP value);

/* The engine's missing-value policy for "propagate", "omit", "raise" or
 * "library" (any case). */
int32_t MissingArgument(SEXP value);

/* The output number for `value`, a name or a number of `measure`'s outputs:
 * the library's names ("FisherZ") or the snake_case ones ("fisher_z") in any
 * case (compared lowercased, without '_' and '-'), or the number itself.
 * With `allowAll` non-zero, "all" gives OUTPUT_ALL. */
#define OUTPUT_ALL (-1)
int32_t OutputArgument(int32_t measure, SEXP value, int allowAll);

/* The snake_case name of output `output` of `measure` ("fisher_z"), at
 * most `size` bytes with the NUL (OUTPUT_NAME_SIZE holds every name); the
 * number itself for an output the measure does not have. */
#define OUTPUT_NAME_SIZE 64
void OutputName(int32_t measure, int32_t output, char* into, size_t size);

/* How many of `measure`'s outputs are the library's (the numbers 0 .. its
 * last), written to `outputs` unless it is null. */
int32_t LibraryOutputs(int32_t measure, int32_t* outputs);

/* Every output of `measure` as a named integer vector (name: number), the
 * library's and then the engine's own statistics. */
SEXP OutputTable(int32_t measure);

/* A whole number of at least `least` (no NA, no fraction), as a 64-bit
 * count; numbers above INT64_MAX / 2 are taken as that (no series is that
 * long). */
int64_t CountArgument(SEXP value, const char* name, int64_t least);

/* TRUE or FALSE (a logical, or a number 0 or 1), not NA. */
int FlagArgument(SEXP value, const char* name);

/* The engine's thread count: NULL gives 0 (every core), otherwise a whole
 * number of at least 1, capped at INT32_MAX; 1 in a process forked from the
 * one that loaded the package (see NoteLoadingProcess). */
int32_t ThreadsArgument(SEXP value);

/* Records the process that loads the package; called once, at loading. */
void NoteLoadingProcess(void);

#endif /* DUOSTAT_R_ARGUMENTS_H */
