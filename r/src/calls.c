/*
 * The R package's native routines: one window, rolling windows and the
 * matrix, each through the engine (duostat_engine.h). Every argument is
 * checked first (arguments.h); the engine then runs on the data of R's own
 * vectors, spreading the work over its threads, which never call R: R is
 * called only from this thread, before and after the engine's run, and in
 * the progress callback, which the engine calls on this thread.
 *
 * R's two kinds of missing result are kept apart: NA where no value exists
 * (a window shorter than the minimum, or one holding a missing value under
 * missing = "propagate"), NaN where the library's arithmetic gives NaN for
 * a window that it did compute (Kendall's tau of a constant series).
 */
#include <limits.h>
#include <math.h>
#include <stdint.h>

#include <R.h>
#include <Rinternals.h>

#include "arguments.h"
#include "calls.h"
#include "duostat_engine.h"

#ifdef __FAST_MATH__
#error "the library's bits need IEEE arithmetic: do not compile the package with -ffast-math"
#endif

/* Raises R's interrupt check inside its own top-level context, so that an
 * interrupt never unwinds the engine's frames: R_ToplevelExec returns FALSE
 * when the user asked to stop. */
static void CheckInterrupt(void* unused) {
    (void)unused;
    R_CheckUserInterrupt();
}

static int32_t Interrupted(void* context, int64_t done, int64_t total) {
    (void)context;
    (void)done;
    (void)total;
    return R_ToplevelExec(CheckInterrupt, NULL) == FALSE;
}

/* An R error for an engine status other than DUOSTAT_ENGINE_OK that the
 * caller did not handle itself. */
static void EngineFailure(int32_t status, int32_t measure, int32_t output) {
    switch (status) {
    case DUOSTAT_ENGINE_CANCELLED:
        Rf_error("interrupted");
    case DUOSTAT_ENGINE_NO_MEMORY:
        Rf_error("not enough memory for the engine's work");
    case DUOSTAT_ENGINE_BAD_ARGUMENT:
        if (output >= 100) {
            Rf_error("this build's engine does not compute output \"%s\" of %s", OutputName(measure, output),
                     measure == DUOSTAT_ENGINE_KENDALL ? "kendall" : "this measure");
        }
        Rf_error("the engine refused the arguments (status %d)", (int)status);
    default:
        Rf_error("the engine failed with status %d", (int)status);
    }
}

/* The missing-value error of missing = "raise": the series or column and
 * its 1-based position. */
static void MissingFailure(const char* what, const DuostatWhere* where) {
    Rf_error("%s has a missing value (NA or NaN) at position %lld, and missing = \"raise\"", what,
             (long long)(where->row + 1));
}

/* True when values [first, first + n) hold a NaN. */
static int HoldsMissing(const double* values, int64_t first, int64_t n) {
    for (int64_t k = first; k < first + n; ++k) {
        if (ISNAN(values[k])) return 1;
    }
    return 0;
}

SEXP DuostatRWindow(SEXP measureNumber, SEXP x, SEXP y, SEXP period, SEXP shift, SEXP xForward, SEXP yForward,
                    SEXP output, SEXP missing) {
    const int32_t measure = Rf_asInteger(measureNumber);
    const int32_t number = OutputArgument(measure, output, 0);
    const int32_t policy = MissingArgument(missing);
    const Series xs = SeriesArgument(x, "x");
    const Series ys = SeriesArgument(y, "y");
    if (xs.count != ys.count) {
        Rf_error("x and y must have the same length, not %lld and %lld", (long long)xs.count, (long long)ys.count);
    }
    int64_t pairs = -1;
    if (period != R_NilValue) {
        pairs = CountArgument(period, "period", 0);
        if (pairs < 2) Rf_error("period must be 2 or more (or NULL for every pair), not %lld", (long long)pairs);
    }
    const int64_t skipped = CountArgument(shift, "shift", 0);
    const int forwardX = FlagArgument(xForward, "x_forward");
    const int forwardY = FlagArgument(yForward, "y_forward");
    const int64_t length = xs.count;
    const int64_t available = skipped < length ? length - skipped : 0;
    const int64_t n = pairs < 0 || pairs > available ? available : pairs;
    if (n < 2) {
        if (length == 0) Rf_error("x and y are empty; a window needs at least 2 pairs");
        Rf_error("the window holds %lld pair%s (%lld values, shift %lld); at least 2 are needed", (long long)n,
                 n == 1 ? "" : "s", (long long)length, (long long)skipped);
    }
    double result = 0.0;
    DuostatWhere where = {0, 0};
    const int32_t status = DuostatWindow(measure, number, policy, xs.values, forwardX, ys.values, forwardY, length,
                                         skipped, pairs, &result, &where);
    if (status == DUOSTAT_ENGINE_MISSING_VALUE) MissingFailure(where.column == 0 ? "x" : "y", &where);
    if (status == DUOSTAT_ENGINE_TOO_FEW) {
        Rf_error("the window holds fewer than 2 complete pairs after omitting the missing values");
    }
    if (status != DUOSTAT_ENGINE_OK) EngineFailure(status, measure, number);
    if (policy == DUOSTAT_MISSING_PROPAGATE && ISNAN(result)) {
        /* Both series' windows, each in its own direction. */
        const int64_t xFirst = forwardX ? skipped : length - skipped - n;
        const int64_t yFirst = forwardY ? skipped : length - skipped - n;
        if (HoldsMissing(xs.values, xFirst, n) || HoldsMissing(ys.values, yFirst, n)) result = NA_REAL;
    }
    UNPROTECT(2);
    return Rf_ScalarReal(result);
}

/* Marks NA the positions of a rolling result that have no value: fewer
 * usable pairs than `needed`, or (propagating) a missing value in the
 * window. Only values that the engine wrote as NaN are replaced. Positions
 * are rows in time order (window: the rows up to the position) or elements
 * in the host's order (window: the elements from the position on). */
static void MarkUnavailable(const DuostatSpec* spec, const double* x, const double* y, int64_t count, double* results,
                            int32_t outputCount) {
    const int64_t needed = spec->minPeriods > 2 ? spec->minPeriods : 2;
    const int64_t period = spec->period;
    /* Past the first needed - 1 steps only a missing value can leave a
     * window without a value, and it leaves NaN there: without such a NaN
     * the rows need not be looked at. */
    int any = 0;
    for (int32_t j = 0; j < outputCount && !any; ++j) {
        for (int64_t step = needed - 1; step < count && !any; ++step) {
            any = ISNAN(results[j * count + (spec->newestFirst ? count - 1 - step : step)]);
        }
    }
    int64_t complete = 0; /* complete rows in the current window, when `any` */
    for (int64_t step = 0; step < count; ++step) {
        /* The window grows by one row per step from its far end: in time
         * order row `step` joins and row step - period leaves; in the
         * host's order the same from the end of the series. */
        const int64_t position = spec->newestFirst ? count - 1 - step : step;
        const int64_t rows = step + 1 < period ? step + 1 : period;
        if (any) {
            const int64_t entering = position;
            complete += !(ISNAN(x[entering]) || ISNAN(y[entering]));
            if (step >= period) {
                const int64_t leaving = spec->newestFirst ? position + period : position - period;
                complete -= !(ISNAN(x[leaving]) || ISNAN(y[leaving]));
            }
        } else {
            complete = rows;
        }
        const int64_t usable = spec->missing == DUOSTAT_MISSING_OMIT ? complete : rows;
        const int unavailable = usable < needed || (spec->missing == DUOSTAT_MISSING_PROPAGATE && complete < rows);
        if (!unavailable) {
            /* Without missing values every later window is as long or longer. */
            if (!any) break;
            continue;
        }
        for (int32_t j = 0; j < outputCount; ++j) {
            double* value = &results[j * count + position];
            if (ISNAN(*value)) *value = NA_REAL;
        }
    }
}

SEXP DuostatRRolling(SEXP measureName, SEXP x, SEXP y, SEXP period, SEXP output, SEXP minPeriods, SEXP missing,
                     SEXP newestFirst, SEXP threads) {
    DuostatSpec spec;
    spec.measure = MeasureArgument(measureName);
    const int32_t number = OutputArgument(spec.measure, output, 1);
    const int64_t rows = CountArgument(period, "period", 0);
    if (rows < 2) Rf_error("period must be 2 or more, not %lld", (long long)rows);
    spec.period = rows > INT32_MAX ? INT32_MAX : (int32_t)rows;
    const int64_t least = CountArgument(minPeriods, "min_periods", 0);
    if (least < 1 || least > rows) {
        Rf_error("min_periods must be between 1 and period (%lld), not %lld", (long long)rows, (long long)least);
    }
    spec.minPeriods = (int32_t)least;
    spec.missing = MissingArgument(missing);
    spec.newestFirst = FlagArgument(newestFirst, "newest_first");
    spec.threads = ThreadsArgument(threads);
    spec.progress = Interrupted;
    spec.progressContext = NULL;
    const Series xs = SeriesArgument(x, "x");
    const Series ys = SeriesArgument(y, "y");
    if (xs.count != ys.count) {
        Rf_error("x and y must have the same length, not %lld and %lld", (long long)xs.count, (long long)ys.count);
    }
    const int64_t count = xs.count;
    if (number == OUTPUT_ALL && count > INT_MAX) Rf_error("output = \"all\" takes at most %d values", INT_MAX);
    int32_t outputs[8];
    int32_t outputCount = 1;
    if (number == OUTPUT_ALL) {
        outputCount = LibraryOutputs(spec.measure, outputs);
    } else {
        outputs[0] = number;
    }
    SEXP results = PROTECT(number == OUTPUT_ALL ? Rf_allocMatrix(REALSXP, (int)count, outputCount)
                                                : Rf_allocVector(REALSXP, (R_xlen_t)count));
    if (number == OUTPUT_ALL) {
        SEXP names = PROTECT(Rf_allocVector(STRSXP, outputCount));
        for (int32_t j = 0; j < outputCount; ++j) {
            SET_STRING_ELT(names, j, Rf_mkChar(OutputName(spec.measure, outputs[j])));
        }
        SEXP dimnames = PROTECT(Rf_allocVector(VECSXP, 2));
        SET_VECTOR_ELT(dimnames, 1, names);
        Rf_setAttrib(results, R_DimNamesSymbol, dimnames);
        UNPROTECT(2);
    }
    if (count > 0) {
        DuostatWhere where = {0, 0};
        const int32_t status =
            DuostatRolling(&spec, xs.values, ys.values, count, outputs, outputCount, REAL(results), &where);
        if (status == DUOSTAT_ENGINE_MISSING_VALUE) MissingFailure(where.column == 0 ? "x" : "y", &where);
        if (status != DUOSTAT_ENGINE_OK) EngineFailure(status, spec.measure, number == OUTPUT_ALL ? 0 : number);
        MarkUnavailable(&spec, xs.values, ys.values, count, REAL(results), outputCount);
    }
    UNPROTECT(3);
    return results;
}

/* The number of rows where neither column is missing. */
static int64_t CompleteRows(const double* a, const double* b, int64_t rows) {
    int64_t complete = 0;
    for (int64_t row = 0; row < rows; ++row) complete += !(ISNAN(a[row]) || ISNAN(b[row]));
    return complete;
}

SEXP DuostatRMatrix(SEXP measureName, SEXP matrix, SEXP output, SEXP missing, SEXP threads) {
    DuostatSpec spec;
    spec.measure = MeasureArgument(measureName);
    const int32_t number = OutputArgument(spec.measure, output, 0);
    spec.missing = MissingArgument(missing);
    spec.period = 2;
    spec.minPeriods = 1;
    spec.newestFirst = 0;
    spec.threads = ThreadsArgument(threads);
    spec.progress = Interrupted;
    spec.progressContext = NULL;
    SEXP dim = Rf_getAttrib(matrix, R_DimSymbol);
    if (TYPEOF(matrix) != REALSXP || XLENGTH(dim) != 2) Rf_error("m must be a numeric matrix");
    const int64_t rows = INTEGER(dim)[0];
    const int32_t k = INTEGER(dim)[1];
    const double* data = REAL(matrix);
    const double** columns = (const double**)R_alloc(k > 0 ? (size_t)k : 1, sizeof(double*));
    for (int32_t c = 0; c < k; ++c) columns[c] = data + (int64_t)c * rows;
    SEXP result = PROTECT(Rf_allocMatrix(REALSXP, k, k));
    double* values = REAL(result);
    if (k > 0) {
        DuostatWhere where = {0, 0};
        const int32_t status = DuostatMatrix(&spec, number, columns, rows, k, NULL, values, &where);
        if (status == DUOSTAT_ENGINE_MISSING_VALUE) {
            Rf_error("m has a missing value (NA or NaN) in row %lld of column %d", (long long)(where.row + 1),
                     (int)where.column + 1);
        }
        if (status != DUOSTAT_ENGINE_OK) EngineFailure(status, spec.measure, number);
    }
    /* The engine's layout is row-major (value of columns a and b at
     * a * k + b); R's is column-major. */
    for (int32_t a = 0; a < k; ++a) {
        for (int32_t b = a + 1; b < k; ++b) {
            const double swapped = values[(int64_t)a * k + b];
            values[(int64_t)a * k + b] = values[(int64_t)b * k + a];
            values[(int64_t)b * k + a] = swapped;
        }
    }
    int* missingIn = (int*)R_alloc(k > 0 ? (size_t)k : 1, sizeof(int));
    for (int32_t c = 0; c < k; ++c) missingIn[c] = HoldsMissing(columns[c], 0, rows);
    for (int32_t a = 0; a < k; ++a) {
        for (int32_t b = 0; b < k; ++b) {
            double* value = &values[(int64_t)b * k + a];
            if (!ISNAN(*value)) continue;
            const int unavailable =
                spec.missing == DUOSTAT_MISSING_OMIT
                    ? CompleteRows(columns[a], columns[b], rows) < 2
                    : rows < 2 || (spec.missing == DUOSTAT_MISSING_PROPAGATE && (missingIn[a] || missingIn[b]));
            if (unavailable) *value = NA_REAL;
        }
    }
    UNPROTECT(1);
    return result;
}

SEXP DuostatROutputs(SEXP measureName) { return OutputTable(MeasureArgument(measureName)); }

SEXP DuostatRVersion(void) { return Rf_mkString(DuostatEngineVersion()); }
