/*
 * The native loop behind duostat.rolling (libduostat_rolling.so,
 * duostat_rolling.dll): one export of the duostat library at every shift.
 * The Python module loads it with ctypes; nothing else of it is public.
 */
#ifndef DUOSTAT_ROLLING_H
#define DUOSTAT_ROLLING_H

#include <stdint.h>

#include "duostat.h"

#if defined(_WIN32)
#define DUOSTAT_ROLLING_EXPORT __declspec(dllexport)
#else
#define DUOSTAT_ROLLING_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Any of Pearson, Kendall and Spearman. */
typedef double(DUOSTAT_CALL* DuostatMeasure)(const double* x, int32_t xForward, const double* y, int32_t yForward,
                                             int32_t length, int32_t shift, int32_t period, int32_t output);

/*
 * Writes measure(x, xForward, y, yForward, length, shift, period, output) to
 * results[shift] for every shift 0 .. length - 1, on up to `jobs` threads
 * (the calling thread among them; fewer where the work is small). x and y
 * must hold `length` elements and results room for `length` doubles; x and
 * y are only read. When a thread cannot be started, the threads already
 * running do its share. Does nothing for a null measure or results, or a
 * length below 1. The default C calling convention of the platform.
 */
DUOSTAT_ROLLING_EXPORT void DuostatRolling(DuostatMeasure measure, const double* x, int32_t xForward, const double* y,
                                           int32_t yForward, int32_t length, int32_t period, int32_t output,
                                           double* results, int32_t jobs);

#ifdef __cplusplus
}
#endif

#endif /* DUOSTAT_ROLLING_H */
