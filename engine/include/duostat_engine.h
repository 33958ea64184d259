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
 *        than 50 pairs; NaN otherwise;
 *   DUOSTAT_ENGINE_KENDALL_P_VALUE     Kendall: the p-value a user reads,
 *        the exact one (output 102) for a window without ties of fewer
 *        than 50 pairs, the tie-corrected normal one (output 101)
 *        otherwise, as R's cor.test and scipy's kendalltau choose.
 * The tie-corrected variance is formed exactly in integers and rounded
 * once. Outputs 100, 101 and 103 are NaN when x or y has no spread, and
 * all four for a window holding a NaN or an infinity.
 * An output number that the measure does not have gives
 * DUOSTAT_ENGINE_BAD_ARGUMENT (outputs are not clamped).
 */
enum DuostatEngineOutput {
    DUOSTAT_ENGINE_KENDALL_TIE_SCORE = 100,
    DUOSTAT_ENGINE_KENDALL_TIE_P = 101,
    DUOSTAT_ENGINE_KENDALL_EXACT_P = 102,
    DUOSTAT_ENGINE_KENDALL_P_VALUE = 103
};

/*
 * Which statistic the tools' values are (plan->rules):
 *   DUOSTAT_RULES_LIBRARY    every library output is the export's bits for
 *                            the window, TINY, guard-free short windows and
 *                            each measure's NaN rule included (what a host
 *                            gets; a zero-filled plan has these rules);
 *   DUOSTAT_RULES_STATISTIC  the statistic data users mean: a window in which
 *                            x or y takes a single value gives NaN for every
 *                            output; Pearson's outputs do not change when a
 *                            series is multiplied by a power of two, nor
 *                            overflow (a window that TINY or the range of
 *                            sxx * syy would change is computed scaled by
 *                            powers of two); a matrix's diagonal is exactly
 *                            that of r = 1 for a column with spread. Every
 *                            other window has the export's bits.
 * The engine's own statistics (outputs from 100) are the same under both.
 */
enum DuostatEngineRules { DUOSTAT_RULES_LIBRARY = 0, DUOSTAT_RULES_STATISTIC = 1 };

/*
 * How a rolling run computes (plan->mode):
 *   DUOSTAT_MODE_LIBRARY  every window computed afresh, with the export's
 *                         bits (the default);
 *   DUOSTAT_MODE_RUNNING  Pearson only: exact running sums updated at each
 *                         step, r within one ulp of the exact value, at a
 *                         cost per step that does not grow with the period.
 *                         Another measure refuses it (argument MODE).
 */
enum DuostatEngineMode { DUOSTAT_MODE_LIBRARY = 0, DUOSTAT_MODE_RUNNING = 1 };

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

/*
 * Why an argument was refused (DUOSTAT_ENGINE_BAD_ARGUMENT): where->reason.
 * A binding prints DuostatMessage rather than switching on these.
 */
enum DuostatEngineReason {
    DUOSTAT_REASON_NONE = 0,
    DUOSTAT_REASON_NULL = 1,          /* a pointer the call needs is null */
    DUOSTAT_REASON_UNKNOWN = 2,       /* a number or name that is none of the known ones */
    DUOSTAT_REASON_OTHER_MEASURE = 3, /* an output name or number of another measure (where->measure owns it) */
    DUOSTAT_REASON_TOO_SMALL = 4,     /* below where->limit, the least allowed */
    DUOSTAT_REASON_TOO_LARGE = 5,     /* above where->limit, the greatest allowed */
    DUOSTAT_REASON_REPEATED = 6       /* the same output named twice in one list */
};

/* Which argument: where->argument, for a refused argument and for a missing
 * value (DUOSTAT_ARGUMENT_X, _Y, _COLUMNS or _AGAINST: the series it is in). */
enum DuostatEngineArgument {
    DUOSTAT_ARGUMENT_NONE = 0,
    DUOSTAT_ARGUMENT_MEASURE = 1,
    DUOSTAT_ARGUMENT_OUTPUT = 2,
    DUOSTAT_ARGUMENT_MISSING = 3,
    DUOSTAT_ARGUMENT_PERIOD = 4,
    DUOSTAT_ARGUMENT_MIN_PERIODS = 5,
    DUOSTAT_ARGUMENT_NEWEST_FIRST = 6,
    DUOSTAT_ARGUMENT_THREADS = 7,
    DUOSTAT_ARGUMENT_LENGTH = 8,
    DUOSTAT_ARGUMENT_SHIFT = 9,
    DUOSTAT_ARGUMENT_X = 10,
    DUOSTAT_ARGUMENT_Y = 11,
    DUOSTAT_ARGUMENT_COUNT = 12,
    DUOSTAT_ARGUMENT_OUTPUTS = 13,
    DUOSTAT_ARGUMENT_RESULTS = 14,
    DUOSTAT_ARGUMENT_COLUMNS = 15,
    DUOSTAT_ARGUMENT_ROWS = 16,
    DUOSTAT_ARGUMENT_K = 17,
    DUOSTAT_ARGUMENT_PAIRS = 18,
    DUOSTAT_ARGUMENT_OFFSETS = 19,
    DUOSTAT_ARGUMENT_AGAINST = 20,
    DUOSTAT_ARGUMENT_POSITION = 21,
    DUOSTAT_ARGUMENT_PLAN = 22,
    DUOSTAT_ARGUMENT_RULES = 23,
    DUOSTAT_ARGUMENT_MODE = 24,
    DUOSTAT_ARGUMENT_STREAM = 25
};

/* How a message names an argument: min_periods (Python, R), minPeriods
 * (JavaScript), --min-periods (the program; an argument the program has no
 * option for keeps its snake name). Measures, outputs and policies are
 * always named by their snake keys ("fisher_z"). */
enum DuostatEngineNaming { DUOSTAT_NAMING_SNAKE = 0, DUOSTAT_NAMING_CAMEL = 1, DUOSTAT_NAMING_OPTION = 2 };

/*
 * What went wrong, written by a call that returns DUOSTAT_ENGINE_MISSING_VALUE
 * or DUOSTAT_ENGINE_BAD_ARGUMENT (when `where` is not null; every field is
 * written, those that do not apply 0); other statuses leave it as it was.
 *
 *   MISSING_VALUE  row and column of the first missing cell (the rules of
 *                  each call below say which is first); argument X or Y
 *                  (column 0, 1) for a pair of series, COLUMNS for a column
 *                  of a matrix or of DuostatRollingPairs (column its index),
 *                  AGAINST for the `against` series (column -1).
 *   BAD_ARGUMENT   reason and argument; value the number refused, limit the
 *                  bound it broke: the least allowed for TOO_SMALL, the
 *                  greatest for TOO_LARGE, but for a rolling minPeriods the
 *                  period in both (its range is 1 .. period). row is the
 *                  index of the entry at fault in an array argument (a null
 *                  column, a pair's column, an entry of outputs), -1 when
 *                  the argument as a whole is refused. For an output reason, measure is the measure
 *                  asked about (UNKNOWN) or the one that has the output
 *                  (OTHER_MEASURE, the lowest-numbered that has it; limit is
 *                  then the measure asked about); value is the output's
 *                  number where one was given or found.
 */
typedef struct DuostatWhere {
    int64_t row;
    int32_t column;
    int32_t reason;   /* DuostatEngineReason */
    int32_t argument; /* DuostatEngineArgument */
    int32_t measure;
    int64_t value;
    int64_t limit;
} DuostatWhere; /* 40 bytes on every target */

/* How a rolling run or a matrix is computed; DuostatCheckPlan makes a
 * rolling call's checks of it. */
typedef struct DuostatPlan {
    int32_t measure;     /* DuostatEngineMeasure */
    int32_t missing;     /* DuostatEngineMissing */
    int32_t period;      /* rolling: rows per window, 2 or more; ignored by the matrix */
    int32_t minPeriods;  /* rolling: 1 .. period, else DUOSTAT_ENGINE_BAD_ARGUMENT; a window with
                            fewer usable pairs than max(minPeriods, 2) gives NaN (so 1 acts as 2).
                            Matrix: 0 or more, the same for the whole column pair */
    int32_t newestFirst; /* rolling: non-zero for the host's order (above) */
    int32_t threads;     /* 0: every core the process may use; 1: the calling thread only; n: at
                            most n threads; below 0 is refused */
    int32_t rules;       /* DuostatEngineRules */
    int32_t mode;        /* DuostatEngineMode (rolling runs; the matrix takes library) */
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
 * length, an unknown measure or output, a null pointer, or a window of more
 * than INT32_MAX pairs (argument PERIOD). Under raise only the window's own
 * cells are read: the missing value reported is the one at the lowest index
 * of its array, x's on a tie, whatever the directions.
 */
DUOSTAT_ENGINE_API int32_t DuostatWindow(int32_t measure, int32_t output, int32_t missing, const double* x,
                                         int32_t xForward, const double* y, int32_t yForward, int64_t length,
                                         int64_t shift, int64_t period, double* result, DuostatWhere* where);

/*
 * DuostatWindow under the plan's rules: the measure, the missing-value
 * policy and the rules (DuostatEngineRules) are the plan's, the rest of it
 * is ignored. Under DUOSTAT_RULES_LIBRARY it is DuostatWindow. The checks:
 * plan not null, a known measure, policy and rules, then DuostatWindow's.
 */
DUOSTAT_ENGINE_API int32_t DuostatWindowByPlan(const DuostatPlan* plan, int32_t output, const double* x,
                                               int32_t xForward, const double* y, int32_t yForward, int64_t length,
                                               int64_t shift, int64_t period, double* result, DuostatWhere* where);

/* Which tail a permutation probability is of. */
enum DuostatEngineAlternative {
    DUOSTAT_ALTERNATIVE_TWO_SIDED = 0,
    DUOSTAT_ALTERNATIVE_GREATER = 1,
    DUOSTAT_ALTERNATIVE_LESS = 2
};

/* The largest number of pairs DuostatKendallExactP takes. */
#define DUOSTAT_KENDALL_EXACT_MAX_PAIRS 100

/*
 * The exact probability of S = concordant - discordant pairs under no
 * association (every ordering of one series equally likely) for n pairs
 * without ties: GREATER P(S' >= s), LESS P(S' <= s), TWO_SIDED
 * min(1, 2 min(both)), from the distribution of the number of inversions
 * of a random permutation (the table behind output 102, whose bits the
 * two-sided value has for n below 50). NaN for n < 2, n above
 * DUOSTAT_KENDALL_EXACT_MAX_PAIRS, an s of the wrong parity (s has that of
 * n (n - 1) / 2) or beyond n (n - 1) / 2 in magnitude, or an unknown
 * alternative. Relative error below 2e-15 (the terms are all positive).
 */
DUOSTAT_ENGINE_API double DuostatKendallExactP(int32_t n, int64_t s, int32_t alternative);

/*
 * Rolling windows over one pair of series of `count` values each, for
 * `outputCount` outputs at once (one pass over the windows):
 * results[j * count + i] is output outputs[j] at position i. In time order
 * (newestFirst zero) position i is row i; with newestFirst it is element i.
 * Under raise every row is some window's: the missing value reported is the
 * first row holding one in either series, x's when both do; nothing is
 * written.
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
 * complete rows gives NaN. Under raise the missing value reported is the
 * one of the lowest row in any column or in `against`; on that row
 * `against` comes first (reported as column -1, argument AGAINST), then the
 * lowest column (argument COLUMNS).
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
 * is what DuostatRolling gives for that pair. Only the columns some pair
 * uses are read: a missing value in a column no pair uses is never seen,
 * under raise too (no error). Under raise the missing value reported is the
 * one of the lowest row among the columns pairs use, the lowest column on
 * that row (argument COLUMNS, column its index).
 */
DUOSTAT_ENGINE_API int32_t DuostatRollingPairs(const DuostatPlan* plan, int32_t output, const double* const* columns,
                                               int64_t rows, int32_t k, const int32_t* pairs, int64_t pairCount,
                                               double* results, const int64_t* offsets, int64_t rowStride,
                                               DuostatWhere* where);

/*
 * Which rows a window of a rolling run covers, for the tools that shade a
 * chart, count rows or label a position, so that none works it out again.
 */
typedef struct DuostatSpan {
    int64_t first;    /* the lowest row (element index) the window covers */
    int64_t last;     /* the highest row it covers */
    int64_t n;        /* rows in the window, last - first + 1 */
    int64_t complete; /* of them, the rows with neither value missing (NaN) */
    int64_t usable;   /* the pairs minPeriods counts: complete under omit, n otherwise */
    int32_t computed; /* non-zero when the position gets a value: at least max(minPeriods, 2) usable
                         pairs and, under propagate and raise, no missing value in the window */
    int32_t reserved; /* 0 */
} DuostatSpan;        /* 48 bytes */

/*
 * The window of `position` (0 .. count - 1) of a rolling run over x and y
 * of `count` values, in time order or with newestFirst as the plan says.
 * x and y may be null: then no row is missing (complete = n). Only the
 * geometry: a missing value under raise is counted, not reported (the run
 * reports it). DUOSTAT_ENGINE_BAD_ARGUMENT for a plan DuostatCheckPlan
 * refuses, a null span (argument RESULTS), a position outside 0 .. count - 1.
 */
DUOSTAT_ENGINE_API int32_t DuostatRollingSpan(const DuostatPlan* plan, const double* x, const double* y, int64_t count,
                                              int64_t position, DuostatSpan* span, DuostatWhere* where);

/*
 * The same for every position at once, in O(count): usable[i] and
 * computed[i] (1 or 0) of each position; either array may be null.
 */
DUOSTAT_ENGINE_API int32_t DuostatRollingUsable(const DuostatPlan* plan, const double* x, const double* y,
                                                int64_t count, int64_t* usable, int8_t* computed, DuostatWhere* where);

/*
 * A stream: one pair of series that grows by a row at a time, for live data
 * (a feed, a sensor, a log). Each pushed row gets the values of the window
 * ending at it, bit for bit what DuostatRolling gives at that row of the
 * whole series pushed so far, at the cost of one step of the rolling run
 * (not growing with the rows before it); it keeps only its window's state
 * and the last `period` rows, so its memory is bounded by the period. A
 * stream is used by one thread at a time; distinct streams are independent.
 */
typedef struct DuostatStream DuostatStream;

/* The plan as a rolling run's (newestFirst must be 0: a stream runs in time
 * order; mode library, as a stream computes each window afresh (argument
 * MODE otherwise); threads and progress are ignored), the outputs as
 * DuostatRolling's. Copies the plan and the outputs. */
DUOSTAT_ENGINE_API int32_t DuostatStreamCreate(const DuostatPlan* plan, const int32_t* outputs, int32_t outputCount,
                                               DuostatStream** stream, DuostatWhere* where);

/*
 * Appends `count` rows (x[i], y[i]): results[j * count + i] is output j for
 * the window ending at row i. x, y and results may be null when count is 0.
 * Under raise a row with a NaN stops the push there: the rows before it
 * are taken and written, the row and those after it are not, and the call
 * returns DUOSTAT_ENGINE_MISSING_VALUE with where->row the row's number in
 * the stream (the rows pushed before it) and the series as DuostatRolling
 * reports it (x's when both).
 */
DUOSTAT_ENGINE_API int32_t DuostatStreamPush(DuostatStream* stream, const double* x, const double* y, int64_t count,
                                             double* results, DuostatWhere* where);

/* Empties the stream: as new, with the same plan and outputs. */
DUOSTAT_ENGINE_API int32_t DuostatStreamReset(DuostatStream* stream);

/* Frees a stream (null is fine). */
DUOSTAT_ENGINE_API void DuostatStreamFree(DuostatStream* stream);

/* An independent copy that goes on exactly as the stream would. */
DUOSTAT_ENGINE_API int32_t DuostatStreamCopy(const DuostatStream* stream, DuostatStream** copy, DuostatWhere* where);

/* The rows pushed since the stream was made or reset (-1 for null). */
DUOSTAT_ENGINE_API int64_t DuostatStreamRows(const DuostatStream* stream);

/*
 * The snapshot: a self-describing little-endian byte string (a magic, a
 * version, the plan, the outputs, the rows pushed, the rows the next window
 * still needs, a checksum). Returns its length and writes at most `size`
 * bytes of it (nothing when buffer is null), as snprintf does; -1 for a
 * null stream. A stream loaded from it goes on with the same bits.
 */
DUOSTAT_ENGINE_API int64_t DuostatStreamSave(const DuostatStream* stream, void* buffer, int64_t size);

/* A stream from a snapshot. Any bytes at all may be given: anything but a
 * whole, valid snapshot is refused with DUOSTAT_ENGINE_BAD_ARGUMENT
 * (argument STREAM, reason UNKNOWN; NULL for a null pointer). */
DUOSTAT_ENGINE_API int32_t DuostatStreamLoad(const void* bytes, int64_t size, DuostatStream** stream,
                                             DuostatWhere* where);

/*
 * Names to numbers, for the bindings and the program: a name matches in any
 * case with '_' and '-' ignored ("FisherZ", "fisher_z" and "FISHER-Z" are
 * one). Measures are "pearson", "kendall", "spearman"; policies "propagate",
 * "omit", "raise", "library"; rules "library", "statistic"; modes "library",
 * "running"; outputs the keys of the table's outputs
 * ("coefficient", "fisher_z", ..., "tie_corrected_z", ...). "all" is no
 * output: a measure's outputs in the table's order are its "all".
 * DUOSTAT_ENGINE_OK, or DUOSTAT_ENGINE_BAD_ARGUMENT with reason NULL,
 * UNKNOWN, or (DuostatFindOutput) OTHER_MEASURE for an output of another
 * measure; DuostatMessage then takes the same name.
 */
DUOSTAT_ENGINE_API int32_t DuostatFindMeasure(const char* name, int32_t* measure, DuostatWhere* where);
DUOSTAT_ENGINE_API int32_t DuostatFindMissing(const char* name, int32_t* missing, DuostatWhere* where);
DUOSTAT_ENGINE_API int32_t DuostatFindRules(const char* name, int32_t* rules, DuostatWhere* where);
DUOSTAT_ENGINE_API int32_t DuostatFindMode(const char* name, int32_t* mode, DuostatWhere* where);
DUOSTAT_ENGINE_API int32_t DuostatFindOutput(int32_t measure, const char* name, int32_t* output, DuostatWhere* where);

/*
 * The checks every rolling call makes of its plan, in this order: plan not
 * null, a known measure and missing-value policy, period >= 2,
 * 1 <= minPeriods <= period, threads >= 0, known rules, a known mode that
 * the measure has (running is Pearson's alone). DUOSTAT_ENGINE_OK or
 * DUOSTAT_ENGINE_BAD_ARGUMENT with `where` filled.
 */
DUOSTAT_ENGINE_API int32_t DuostatCheckPlan(const DuostatPlan* plan, DuostatWhere* where);

/*
 * The words for a status and its `where` (null for a status that needs
 * none), its arguments named in `naming` (DuostatEngineNaming); `name` is
 * the text a Find call was given, null otherwise. Writes at most `size`
 * bytes, the terminating NUL included (nothing when size is 0), and returns
 * the length of the whole message without it, as snprintf does. Examples:
 *   min_periods must be between 1 and the period (20), not 25
 *   period must be 2 or more, not 1
 *   threads must be 0 (every core the process may use) or more, not -1
 *   unknown output 'foo'; kendall's outputs are coefficient, fisher_z, ...
 *   pearson has no output 'normal_score' (an output of kendall); its outputs are ...
 *   missing value in x at row 12
 *   fewer than 2 pairs
 * A binding that knows labels or file positions says a missing value its own
 * way from row and column.
 */
DUOSTAT_ENGINE_API int64_t DuostatMessage(int32_t status, const DuostatWhere* where, int32_t naming, const char* name,
                                          char* buffer, int64_t size);

/*
 * The engine's facts, for the bindings to build their tables from rather
 * than write them again: the measures and their outputs (from duostat.h's
 * DUOSTAT_*_OUTPUTS tables and the engine's own statistics), the policies,
 * statuses, reasons, arguments with their three namings, the kernel forms
 * and the one in use, and the layouts of DuostatPlan, DuostatWhere and
 * DuostatSpan in this build (wasm32 and 32-bit Windows have 4-byte
 * pointers). Every list is in number order (the kernels in priority order);
 * a measure's outputs in that order are its "all". Static, never freed, the
 * same on every call; the first call makes the kernel choice if no run has.
 */
typedef struct DuostatTableOutput {
    int32_t number;
    int32_t library;  /* non-zero for the library's outputs, zero for the engine's statistics */
    const char* name; /* as duostat.h spells it: "FisherZ" */
    const char* key;  /* as the bindings spell it: "fisher_z" */
} DuostatTableOutput;

typedef struct DuostatTableMeasure {
    int32_t number;
    int32_t lastOutput;     /* the export's last output (it clamps to it) */
    const char* name;       /* "pearson" */
    const char* exportName; /* "Pearson" */
    double guard;           /* the export's guard result */
    int32_t outputCount;
    const DuostatTableOutput* outputs;
} DuostatTableMeasure;

typedef struct DuostatTableName {
    int32_t number;
    const char* name;
} DuostatTableName;

typedef struct DuostatTableArgument {
    int32_t number;
    const char* snake;  /* min_periods */
    const char* camel;  /* minPeriods */
    const char* option; /* --min-periods */
} DuostatTableArgument;

typedef struct DuostatTableKernel {
    const char* name; /* "avx2", "sse2", "neon", "scalar" */
    int32_t needCount;
    const char* const* needs; /* the instruction sets it needs */
    int32_t available;        /* non-zero when this build has it and the processor runs it */
} DuostatTableKernel;

typedef struct DuostatTableField {
    const char* name;
    const char* type; /* "int32", "int64" or "pointer" */
    int32_t offset;
} DuostatTableField;

typedef struct DuostatTableLayout {
    int32_t size;
    int32_t fieldCount;
    const DuostatTableField* fields;
} DuostatTableLayout;

typedef struct DuostatEngineTableData {
    const char* version;
    int32_t measureCount;
    const DuostatTableMeasure* measures;
    int32_t missingCount;
    const DuostatTableName* missing;
    int32_t rulesCount;
    const DuostatTableName* rules;
    int32_t modeCount;
    const DuostatTableName* modes;
    int32_t statusCount;
    const DuostatTableName* statuses;
    int32_t reasonCount; /* DUOSTAT_REASON_NONE is not listed */
    const DuostatTableName* reasons;
    int32_t argumentCount; /* DUOSTAT_ARGUMENT_NONE is not listed */
    const DuostatTableArgument* arguments;
    int32_t namingCount;
    const DuostatTableName* namings;
    int32_t kernelCount;
    const DuostatTableKernel* kernels;
    const char* kernel;          /* the form in use */
    const char* kernelRequested; /* what DUOSTAT_ENGINE_KERNELS asked for, or null */
    DuostatTableLayout plan;
    DuostatTableLayout where;
    DuostatTableLayout span;
} DuostatEngineTableData;

/* The same facts as one JSON text, the keys those of the C data in snake
 * case ("last_output", "export", "kernel_requested"; docs/engine.md shows
 * it). */
DUOSTAT_ENGINE_API const char* DuostatEngineTableJson(void);
DUOSTAT_ENGINE_API const DuostatEngineTableData* DuostatEngineTable(void);

/* The engine's version, "major.minor.patch", the library's. */
DUOSTAT_ENGINE_API const char* DuostatEngineVersion(void);

/*
 * The number of threads a call with threads = 0 uses: the processors this
 * process may run on (its affinity mask, no more than its cgroup CPU quota
 * allows), capped by the environment variable DUOSTAT_THREADS when that
 * holds a whole number from 1 on; at least 1, and 1 in the WebAssembly
 * build. Decided at the first call and the same for the life of the
 * process.
 */
DUOSTAT_ENGINE_API int32_t DuostatEngineThreads(void);

#ifdef __cplusplus
}
#endif

#endif /* DUOSTAT_ENGINE_H */
