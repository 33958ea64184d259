/*
 * duostat engine: whole-series work on top of the duostat library, for the
 * tools and bindings (the command-line program, Python, JavaScript, R, Dask).
 *
 * The library answers one window of one pair with one output, in a host's
 * conventions (element 0 the newest bar, a guard result for short windows,
 * each measure's own NaN rule). The engine answers whole series in the
 * conventions of data users, and every value it gives that is one of the
 * library's outputs has the bits of the export for that window:
 *
 *   time order   series run oldest first; the rolling value at position i
 *                is the window of the `period` rows up to and including
 *                row i (fewer at the start), read backward from row i, as
 *                the export reads a backward series: Export(x, 0, y, 0,
 *                i + 1, 0, period, output) when i + 1 >= 6;
 *   newestFirst  the host's order instead: element 0 is the newest, the
 *                window at position i reads elements i, i + 1, ... forward,
 *                Export(x, 1, y, 1, count, i, period, output);
 *   short        a window of 2 to 5 pairs is computed as the library
 *                computes such a window inside a longer array (never the
 *                guard result); fewer than 2 usable pairs, or fewer than
 *                minPeriods, give NaN in a rolling result and
 *                DUOSTAT_ENGINE_TOO_FEW from DuostatWindow;
 *   missing      a NaN is a missing value. DUOSTAT_MISSING_PROPAGATE: a
 *                window holding one gives NaN; DUOSTAT_MISSING_OMIT: each
 *                window is computed on its complete pairs, in the same
 *                order (minPeriods then counts complete pairs);
 *                DUOSTAT_MISSING_RAISE: nothing is computed and the first
 *                missing value is reported; DUOSTAT_MISSING_LIBRARY: NaN
 *                values are passed to the library, which counts them by
 *                each measure's own rule (what a host that passes NaN gets).
 *
 * Every NaN the engine writes is the library's one NaN (sign bit set, quiet).
 * No function throws, keeps a pointer to its arguments after it returns, or
 * writes anywhere but its result arrays; each may be called from any number
 * of threads at once. Work is spread over a pool of threads that lives for
 * the process; scratch memory is kept per thread and reused.
 */
#ifndef DUOSTAT_ENGINE_H
#define DUOSTAT_ENGINE_H

#include <stdint.h>

#if defined(_WIN32) && defined(DUOSTAT_ENGINE_SHARED)
#define DUOSTAT_ENGINE_API __declspec(dllexport)
#elif defined(__GNUC__)
#define DUOSTAT_ENGINE_API __attribute__((visibility("default")))
#else
#define DUOSTAT_ENGINE_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The measure: the library's three exports. */
enum DuostatEngineMeasure { DUOSTAT_ENGINE_PEARSON = 0, DUOSTAT_ENGINE_KENDALL = 1, DUOSTAT_ENGINE_SPEARMAN = 2 };

/* The missing-value policy (see above). */
enum DuostatEngineMissing {
    DUOSTAT_MISSING_PROPAGATE = 0,
    DUOSTAT_MISSING_OMIT = 1,
    DUOSTAT_MISSING_RAISE = 2,
    DUOSTAT_MISSING_LIBRARY = 3
};

/*
 * Outputs: the library's output numbers (0 .. the measure's last output,
 * OutputKind of duostat.h), and the engine's own statistics, which are not
 * library outputs and are computed by the engine:
 *   DUOSTAT_ENGINE_KENDALL_TIE_SCORE   Kendall: the normal score of S =
 *        concordant - discordant pairs with the tie-corrected variance
 *        (the variance of S under no association with ties in both series);
 *   DUOSTAT_ENGINE_KENDALL_TIE_P       its two-sided normal probability;
 *   DUOSTAT_ENGINE_KENDALL_EXACT_P     Kendall: the exact two-sided
 *        permutation probability of S for a window without ties of fewer
 *        than 50 pairs; NaN otherwise.
 * An output number that the measure does not have gives
 * DUOSTAT_ENGINE_BAD_ARGUMENT (outputs are not clamped).
 */
enum DuostatEngineOutput {
    DUOSTAT_ENGINE_KENDALL_TIE_SCORE = 100,
    DUOSTAT_ENGINE_KENDALL_TIE_P = 101,
    DUOSTAT_ENGINE_KENDALL_EXACT_P = 102
};

/* What a call returns. */
enum DuostatEngineStatus {
    DUOSTAT_ENGINE_OK = 0,
    DUOSTAT_ENGINE_MISSING_VALUE = 1, /* DUOSTAT_MISSING_RAISE met a NaN: see `where` */
    DUOSTAT_ENGINE_BAD_ARGUMENT = 2,  /* a null pointer, a period below 2, an unknown measure or output, ... */
    DUOSTAT_ENGINE_NO_MEMORY = 3,     /* nothing was written */
    DUOSTAT_ENGINE_TOO_FEW = 4,       /* DuostatWindow: fewer than 2 usable pairs */
    DUOSTAT_ENGINE_CANCELLED = 5      /* the progress callback asked to stop; results are partial */
};

/*
 * Called now and then from the calling thread with the work done so far and
 * the total (in positions times pairs); a non-zero return stops the run with
 * DUOSTAT_ENGINE_CANCELLED. May be null.
 */
typedef int32_t (*DuostatProgress)(void* context, int64_t done, int64_t total);

/* Where DUOSTAT_ENGINE_MISSING_VALUE was met: the row (the position in the
 * series as given) and the column (0 for x, 1 for y; the column's index in a
 * matrix). */
typedef struct DuostatWhere {
    int64_t row;
    int32_t column;
} DuostatWhere;

/* How a rolling run or a matrix is computed. */
typedef struct DuostatPlan {
    int32_t measure;     /* DuostatEngineMeasure */
    int32_t missing;     /* DuostatEngineMissing */
    int32_t period;      /* rolling: rows per window, >= 2; ignored by the matrix */
    int32_t minPeriods;  /* rolling: 1 .. period; a window with fewer usable pairs than
                            max(minPeriods, 2) gives NaN. Matrix: the same for the whole column pair */
    int32_t newestFirst; /* rolling: non-zero for the host's order (above) */
    int32_t threads;     /* 0: every core the process may use; 1: the calling thread only */
    DuostatProgress progress;
    void* progressContext;
} DuostatPlan;

/*
 * One window, as a tool's per-window function takes it: the export's
 * arguments (length, shift, period, the direction flags; period < 0 or
 * period > length - shift means every pair after shift) with the tools'
 * rules for short windows and missing values. Writes the value to *result.
 * DUOSTAT_ENGINE_TOO_FEW when the window (after omitting missing pairs) has
 * fewer than 2 pairs; DUOSTAT_ENGINE_BAD_ARGUMENT for a negative shift or
 * length, an unknown measure or output, or a null pointer.
 */
DUOSTAT_ENGINE_API int32_t DuostatWindow(int32_t measure, int32_t output, int32_t missing, const double* x,
                                         int32_t xForward, const double* y, int32_t yForward, int64_t length,
                                         int64_t shift, int64_t period, double* result, DuostatWhere* where);

/*
 * Rolling windows over one pair of series of `count` values each, for
 * `outputCount` outputs at once (one pass over the windows):
 * results[j * count + i] is output outputs[j] at position i. In time order
 * (newestFirst zero) position i is row i; with newestFirst it is element i.
 */
DUOSTAT_ENGINE_API int32_t DuostatRolling(const DuostatPlan* plan, const double* x, const double* y, int64_t count,
                                          const int32_t* outputs, int32_t outputCount, double* results,
                                          DuostatWhere* where);

/*
 * The matrix over k columns of `rows` values each (columns[c] points at
 * column c): result[a * k + b] is the per-window value of columns a and b,
 * the whole of both (DuostatWindow with shift 0, every pair, both forward).
 * With `against` non-null, only that series against each column:
 * result[c] is the value of (against, column c), and result holds k values.
 * DUOSTAT_MISSING_OMIT omits the rows where either column of the pair is
 * missing (pairwise complete); a pair with fewer than max(minPeriods, 2)
 * complete rows gives NaN.
 */
DUOSTAT_ENGINE_API int32_t DuostatMatrix(const DuostatPlan* plan, int32_t output, const double* const* columns,
                                         int64_t rows, int32_t k, const double* against, double* result,
                                         DuostatWhere* where);

/*
 * Rolling windows over many pairs of k columns of `rows` values: pair p is
 * (columns[pairs[2p]], columns[pairs[2p + 1]]), one output. Its value at
 * position i is written to results[offsets[2p] + i * rowStride] and, when
 * offsets[2p + 1] >= 0, also to results[offsets[2p + 1] + i * rowStride]
 * (so that a symmetric layout is filled from one computation). Each value
 * is what DuostatRolling gives for that pair.
 */
DUOSTAT_ENGINE_API int32_t DuostatRollingPairs(const DuostatPlan* plan, int32_t output, const double* const* columns,
                                               int64_t rows, int32_t k, const int32_t* pairs, int64_t pairCount,
                                               double* results, const int64_t* offsets, int64_t rowStride,
                                               DuostatWhere* where);

/* The engine's version, "major.minor.patch", the library's. */
DUOSTAT_ENGINE_API const char* DuostatEngineVersion(void);

#ifdef __cplusplus
}
#endif

#endif /* DUOSTAT_ENGINE_H */
