/*
 * duostat: association between two numeric series.
 *
 * Three functions, one per measure, all with the same eight arguments:
 *
 *   x, y        element 0 of each caller-owned series; only read, never kept
 *   xForward,   non-zero: that series' window is read upward from index shift;
 *   yForward    zero: downward from index length - 1 - shift
 *   length      number of elements in each series
 *   shift       elements skipped at each series' reference end (>= 0)
 *   period      requested window size; the window holds
 *               n = min(period, length - shift) pairs
 *   output      which statistic to return (see OutputKind); values below 0
 *               act as 0, values above the function's last kind as that kind
 *
 * Each returns one double. With length <= 5 or n <= 1 (and for a negative
 * shift or a null series) each returns its guard result (the table below:
 * -1.0 from Pearson and Kendall, 0.0 from Spearman), reading nothing. No
 * function writes to the caller's arrays, keeps state, or changes the
 * floating-point environment; all may be called from any number of threads
 * at once.
 *
 * On Windows they are exported from duostat.dll by their plain names with
 * ordinals 1 Kendall, 2 Pearson, 3 Spearman. On 32-bit Windows they are
 * __stdcall; x64 has a single calling convention (a __stdcall there is
 * accepted and ignored), so DUOSTAT_CALL is empty on x64 and elsewhere.
 */
#ifndef DUOSTAT_H
#define DUOSTAT_H

#include <stdint.h>

#if defined(_WIN32) && !defined(_WIN64)
#define DUOSTAT_CALL __stdcall
#else
#define DUOSTAT_CALL
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* What a call returns, after clamping output. */
enum OutputKind {
    Coefficient = 0,                /* r, tau or rs */
    FisherZ = 1,                    /* 0.5 * ln((1 + c) / (1 - c)) */
    Significance = 2,               /* two-sided probability under no association */
    NormalScore = 3,                /* Kendall: normal score of tau */
    SquaredRankDiffSum = 3,         /* Spearman: sum of squared rank differences */
    ExpectedSquaredRankDiffSum = 4, /* Spearman: its expected value */
    SquaredRankDiffZ = 5            /* Spearman: its z score */
};

/*
 * The table of the measures, one block per export: its outputs, the
 * OutputKind names that select them in order of number (the list macro
 * applies its argument X to each name: X(Coefficient) X(FisherZ) ...), the
 * last of them, at which output is clamped, and the guard result. Every
 * tool, binding and test of the library takes these from here or is checked
 * against them.
 */
#define DUOSTAT_KENDALL_OUTPUTS(X) X(Coefficient) X(FisherZ) X(Significance) X(NormalScore)
#define DUOSTAT_KENDALL_LAST_OUTPUT NormalScore
#define DUOSTAT_KENDALL_GUARD (-1.0)

#define DUOSTAT_PEARSON_OUTPUTS(X) X(Coefficient) X(FisherZ) X(Significance)
#define DUOSTAT_PEARSON_LAST_OUTPUT Significance
#define DUOSTAT_PEARSON_GUARD (-1.0)

#define DUOSTAT_SPEARMAN_OUTPUTS(X) \
    X(Coefficient) X(FisherZ) X(Significance) X(SquaredRankDiffSum) X(ExpectedSquaredRankDiffSum) X(SquaredRankDiffZ)
#define DUOSTAT_SPEARMAN_LAST_OUTPUT SquaredRankDiffZ
#define DUOSTAT_SPEARMAN_GUARD 0.0

/* Kendall's tau-b; outputs, clamp and guard result: DUOSTAT_KENDALL_* above. Ordinal 1. */
double DUOSTAT_CALL Kendall(const double* x, int32_t xForward, const double* y, int32_t yForward, int32_t length,
                            int32_t shift, int32_t period, int32_t output);

/* Pearson's product-moment r; outputs, clamp and guard result: DUOSTAT_PEARSON_* above. Ordinal 2. */
double DUOSTAT_CALL Pearson(const double* x, int32_t xForward, const double* y, int32_t yForward, int32_t length,
                            int32_t shift, int32_t period, int32_t output);

/* Spearman's rs with tie correction; outputs, clamp and guard result: DUOSTAT_SPEARMAN_* above. Ordinal 3. */
double DUOSTAT_CALL Spearman(const double* x, int32_t xForward, const double* y, int32_t yForward, int32_t length,
                             int32_t shift, int32_t period, int32_t output);

#ifdef __cplusplus
}
#endif

#endif /* DUOSTAT_H */
