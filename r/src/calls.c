/*
 * The R package's native routines: one window, rolling windows and the
 * matrix, each through the engine (duostat_engine.h). Every argument is
 * read first (arguments.h), its names found and its ranges checked by the
 * engine, whose refusals are R errors in its words; the engine then runs on
 * the data of R's own vectors, spreading the work over its threads, which
 * never call R: R is called only from this thread, before and after the
 * engine's run, and in the progress callback, which the engine calls on
 * this thread.
 *
 * R's two kinds of missing result say why a value is missing: NA where a
 * rolling window or a pair of columns has too few usable pairs (fewer than
 * min_periods, or than 2), NaN where a window holds a missing value under
 * missing = "propagate" (as every tool of the project gives it) and where
 * the library's arithmetic gives NaN (Kendall's tau of a constant series).
 */
#include <limits.h>
#include <math.h>
#include <stdint.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <R.h>
#include <Rinternals.h>

#include "arguments.h"
#include "calls.h"
#include "duostat_engine.h"
#include "rolling_pairs.h"

#ifdef __FAST_MATH__
#error "the library's bits need IEEE arithmetic: do not compile the package with -ffast-math"
#endif

/* An R error for an engine status other than DUOSTAT_ENGINE_OK that the
 * caller did not word itself: an interrupt as such, anything else in the
 * engine's words. */
static void EngineFailure(int32_t status, const DuostatWhere* where) {
    if (status == DUOSTAT_ENGINE_CANCELLED) Rf_error("interrupted");
    EngineRefusal(status, where, NULL);
}

/* The missing-value error of missing = "raise": the series or column and
 * its 1-based position. */
static void MissingFailure(const char* what, const DuostatWhere* where) {
    Rf_error("%s has a missing value (NA or NaN) at position %lld, and missing = \"raise\"", what,
             (long long)(where->row + 1));
}

/* True when values [first, first + n) hold a NaN. Reads whole blocks
 * without a branch per value (two values per comparison with SSE2),
 * stopping after the first block that holds one. */
static int HoldsMissing(const double* values, int64_t first, int64_t n) {
    enum { BLOCK = 512 };
    const double* block = values + first;
    int64_t left = n;
    for (; left >= BLOCK; left -= BLOCK, block += BLOCK) {
#if defined(__SSE2__)
        __m128d unordered = _mm_setzero_pd();
        for (int k = 0; k < BLOCK; k += 2) {
            const __m128d pair = _mm_loadu_pd(block + k);
            unordered = _mm_or_pd(unordered, _mm_cmpunord_pd(pair, pair));
        }
        if (_mm_movemask_pd(unordered) != 0) return 1;
#else
        int found = 0;
        for (int k = 0; k < BLOCK; ++k) found |= block[k] != block[k];
        if (found) return 1;
#endif
    }
    int found = 0;
    for (int64_t k = 0; k < left; ++k) found |= block[k] != block[k];
    return found;
}

SEXP DuostatRWindow(SEXP measureName, SEXP x, SEXP y, SEXP period, SEXP shift, SEXP xForward, SEXP yForward,
                    SEXP output, SEXP missing, SEXP rules) {
    const int32_t measure = MeasureArgument(measureName);
    const int32_t number = OutputArgument(measure, output, 0);
    const int32_t policy = MissingArgument(missing);
    const int32_t chosenRules = RulesArgument(rules);
    const Series xs = SeriesArgument(x, "x");
    const Series ys = SeriesArgument(y, "y");
    if (xs.count != ys.count) {
        Rf_error("x and y must have the same length, not %lld and %lld", (long long)xs.count, (long long)ys.count);
    }
    /* NULL is every pair, which the engine takes as a negative period;
     * a number below 2 is refused here, for the engine would read a
     * negative one as every pair too. */
    int64_t pairs = -1;
    if (period != R_NilValue) {
        pairs = CountArgument(period, "period");
        if (pairs < 2) Rf_error("period must be 2 or more (or NULL for every pair), not %lld", (long long)pairs);
    }
    const int64_t skipped = CountArgument(shift, "shift");
    const int forwardX = FlagArgument(xForward, "x_forward");
    const int forwardY = FlagArgument(yForward, "y_forward");
    const int64_t length = xs.count;
    double result = 0.0;
    DuostatWhere where = {0};
    /* The plan's measure, missing-value policy and rules; the window call
     * reads nothing else of it. */
    DuostatPlan plan = {0};
    plan.measure = measure;
    plan.missing = policy;
    plan.rules = chosenRules;
    const int32_t status = DuostatWindowByPlan(&plan, number, xs.values, forwardX, ys.values, forwardY, length, skipped,
                                               pairs, &result, &where);
    if (status == DUOSTAT_ENGINE_MISSING_VALUE) MissingFailure(where.column == 0 ? "x" : "y", &where);
    if (status == DUOSTAT_ENGINE_TOO_FEW) {
        /* Too few pairs in the window itself, or left after omitting. */
        const int64_t available = skipped < length ? length - skipped : 0;
        const int64_t n = pairs < 0 || pairs > available ? available : pairs;
        if (length == 0) Rf_error("x and y are empty; a window needs at least 2 pairs");
        if (n < 2) {
            Rf_error("the window holds %lld pair%s (%lld values, shift %lld); at least 2 are needed", (long long)n,
                     n == 1 ? "" : "s", (long long)length, (long long)skipped);
        }
        Rf_error("the window holds fewer than 2 complete pairs after omitting the missing values");
    }
    if (status != DUOSTAT_ENGINE_OK) EngineFailure(status, &where);
    UNPROTECT(2);
    return Rf_ScalarReal(result);
}

/* NA for the NaN values of every output at `position`: too few pairs. */
static void MarkShort(double* results, int64_t count, int32_t outputCount, int64_t position) {
    for (int32_t j = 0; j < outputCount; ++j) {
        double* value = &results[j * count + position];
        if (ISNAN(*value)) *value = NA_REAL;
    }
}

/* Marks NA the positions of a rolling result whose window has fewer usable
 * pairs than max(min_periods, 2): the first windows, and with missing =
 * "omit" those short of complete pairs. Only values that the engine wrote
 * as NaN are replaced. Positions are rows in time order (window: the rows
 * up to the position) or elements in the host's order (window: the
 * elements from the position on). The complete pairs are counted here, in
 * the one pass that marks them, rather than asked of the engine
 * (DuostatRollingUsable), whose separate pass and array cost a third more
 * on a series with gaps. */
static void MarkUnavailable(const DuostatPlan* plan, const double* x, const double* y, int64_t count, double* results,
                            int32_t outputCount) {
    const int64_t needed = plan->minPeriods > 2 ? plan->minPeriods : 2;
    const int64_t period = plan->period;
    /* Omitting, a window short of complete pairs holds NaN: without a NaN
     * past the first windows no row need be looked at. */
    int omitted = 0;
    if (plan->missing == DUOSTAT_MISSING_OMIT && count >= needed) {
        /* Time order: the positions from needed - 1 on; the host's order:
         * those up to count - needed. */
        const int64_t first = plan->newestFirst ? 0 : needed - 1;
        for (int32_t j = 0; j < outputCount && !omitted; ++j) {
            omitted = HoldsMissing(results + j * count, first, count - needed + 1);
        }
    }
    int64_t complete = 0; /* complete rows in the current window, when `omitted` */
    for (int64_t step = 0; step < count; ++step) {
        /* The window grows by one row per step from its far end: in time
         * order row `step` joins and row step - period leaves; in the
         * host's order the same from the end of the series. */
        const int64_t position = plan->newestFirst ? count - 1 - step : step;
        const int64_t rows = step + 1 < period ? step + 1 : period;
        if (omitted) {
            complete += !(ISNAN(x[position]) || ISNAN(y[position]));
            if (step >= period) {
                const int64_t leaving = plan->newestFirst ? position + period : position - period;
                complete -= !(ISNAN(x[leaving]) || ISNAN(y[leaving]));
            }
        }
        if ((omitted ? complete : rows) >= needed) {
            /* Counting rows alone, every later window is as long or longer. */
            if (!omitted) break;
            continue;
        }
        MarkShort(results, count, outputCount, position);
    }
}

SEXP DuostatRRolling(SEXP measureName, SEXP x, SEXP y, SEXP period, SEXP output, SEXP minPeriods, SEXP missing,
                     SEXP newestFirst, SEXP threads, SEXP rules, SEXP mode) {
    /* The plan's ranges are checked before the series are read. */
    const DuostatPlan plan =
        RollingPlanArgument(measureName, period, minPeriods, missing, newestFirst, threads, rules, mode);
    const int32_t number = OutputArgument(plan.measure, output, 1);
    const Series xs = SeriesArgument(x, "x");
    const Series ys = SeriesArgument(y, "y");
    if (xs.count != ys.count) {
        Rf_error("x and y must have the same length, not %lld and %lld", (long long)xs.count, (long long)ys.count);
    }
    const int64_t count = xs.count;
    if (number == OUTPUT_ALL && count > INT_MAX) Rf_error("output = \"all\" takes at most %d values", INT_MAX);
    int32_t outputCount = number == OUTPUT_ALL ? AllOutputs(plan.measure, NULL) : 1;
    int32_t* outputs = (int32_t*)R_alloc((size_t)outputCount, sizeof(int32_t));
    if (number == OUTPUT_ALL) {
        AllOutputs(plan.measure, outputs);
    } else {
        outputs[0] = number;
    }
    SEXP results = PROTECT(number == OUTPUT_ALL ? Rf_allocMatrix(REALSXP, (int)count, outputCount)
                                                : Rf_allocVector(REALSXP, (R_xlen_t)count));
    if (number == OUTPUT_ALL) {
        SEXP names = PROTECT(Rf_allocVector(STRSXP, outputCount));
        for (int32_t j = 0; j < outputCount; ++j) {
            SET_STRING_ELT(names, j, Rf_mkChar(OutputName(plan.measure, outputs[j])));
        }
        SEXP dimnames = PROTECT(Rf_allocVector(VECSXP, 2));
        SET_VECTOR_ELT(dimnames, 1, names);
        Rf_setAttrib(results, R_DimNamesSymbol, dimnames);
        UNPROTECT(2);
    }
    /* Called on empty series too, so that an output number is checked. */
    DuostatWhere where = {0};
    const int32_t status =
        DuostatRolling(&plan, xs.values, ys.values, count, outputs, outputCount, REAL(results), &where);
    if (status == DUOSTAT_ENGINE_MISSING_VALUE) MissingFailure(where.column == 0 ? "x" : "y", &where);
    if (status != DUOSTAT_ENGINE_OK) EngineFailure(status, &where);
    MarkUnavailable(&plan, xs.values, ys.values, count, REAL(results), outputCount);
    UNPROTECT(3);
    return results;
}

SEXP DuostatRSpreadless(SEXP values, SEXP x, SEXP y, SEXP period, SEXP omit, SEXP newestFirst) {
    const Series xs = SeriesArgument(x, "x");
    const Series ys = SeriesArgument(y, "y");
    const int64_t count = xs.count < ys.count ? xs.count : ys.count;
    if (TYPEOF(values) != REALSXP || XLENGTH(values) < count) Rf_error("values must hold a value per row");
    const int64_t rows = CountArgument(period, "period");
    const int omitting = FlagArgument(omit, "omit");
    const int hostOrder = FlagArgument(newestFirst, "newest_first");
    const double* value = REAL(values);
    /* Most runs hold no NaN at all: nothing more to look at. */
    int64_t first = 0;
    while (first < count && !(ISNAN(value[first]) && !R_IsNA(value[first]))) ++first;
    if (first == count) {
        UNPROTECT(2);
        return Rf_ScalarLogical(0);
    }
    /* One pass in time order (the host's order read from its end): the
     * complete rows in the window, and the runs of equal x and of equal y
     * values among the complete rows, which end at the window's last
     * complete row. The window's complete pairs are that many last complete
     * rows: it has no spread when either run covers them all. */
    int64_t complete = 0, runX = 0, runY = 0;
    double lastX = 0.0, lastY = 0.0;
    int found = 0;
    for (int64_t step = 0; step < count && !found; ++step) {
        const int64_t row = hostOrder ? count - 1 - step : step;
        const double a = xs.values[row], b = ys.values[row];
        if (!(ISNAN(a) || ISNAN(b))) {
            ++complete;
            runX = runX > 0 && a == lastX ? runX + 1 : 1;
            runY = runY > 0 && b == lastY ? runY + 1 : 1;
            lastX = a;
            lastY = b;
        }
        if (step >= rows) {
            const int64_t leaving = hostOrder ? row + rows : row - rows;
            complete -= !(ISNAN(xs.values[leaving]) || ISNAN(ys.values[leaving]));
        }
        const int64_t width = step + 1 < rows ? step + 1 : rows;
        const double v = value[row];
        if (!ISNAN(v) || R_IsNA(v) || complete == 0 || (!omitting && complete != width)) continue;
        found = runX >= complete || runY >= complete;
    }
    UNPROTECT(2);
    return Rf_ScalarLogical(found);
}

/* The number of rows where neither column is missing. */
static int64_t CompleteRows(const double* a, const double* b, int64_t rows) {
    int64_t complete = 0;
    for (int64_t row = 0; row < rows; ++row) complete += !(ISNAN(a[row]) || ISNAN(b[row]));
    return complete;
}

/* The columns of `matrix`, a double matrix (R code makes it one): their
 * count and a pointer to each. */
static const double** MatrixColumns(SEXP matrix, const char* name, int64_t* rows, int32_t* count) {
    SEXP dim = Rf_getAttrib(matrix, R_DimSymbol);
    if (TYPEOF(matrix) != REALSXP || XLENGTH(dim) != 2) Rf_error("%s must be a numeric matrix", name);
    *rows = INTEGER(dim)[0];
    *count = INTEGER(dim)[1];
    const double** columns = (const double**)R_alloc(*count > 0 ? (size_t)*count : 1, sizeof(double*));
    for (int32_t c = 0; c < *count; ++c) columns[c] = REAL(matrix) + (int64_t)c * *rows;
    return columns;
}

/* An R error for a status of the matrix run. */
static void MatrixFailure(int32_t status, const DuostatWhere* where, const char* name, int32_t column) {
    if (status == DUOSTAT_ENGINE_MISSING_VALUE) {
        Rf_error("%s has a missing value (NA or NaN) in row %lld of column %d", name, (long long)(where->row + 1),
                 (int)column + 1);
    }
    if (status != DUOSTAT_ENGINE_OK) EngineFailure(status, where);
}

SEXP DuostatRMatrix(SEXP measureName, SEXP matrix, SEXP other, SEXP output, SEXP missing, SEXP threads, SEXP rules) {
    DuostatPlan plan = {0};
    plan.measure = MeasureArgument(measureName);
    const int32_t number = OutputArgument(plan.measure, output, 0);
    plan.missing = MissingArgument(missing);
    plan.rules = RulesArgument(rules);
    plan.mode = DUOSTAT_MODE_LIBRARY;
    plan.period = 2;
    plan.minPeriods = 1;
    plan.newestFirst = 0;
    plan.threads = ThreadsArgument(threads);
    plan.progress = InterruptRequested;
    plan.progressContext = NULL;
    int64_t rows = 0;
    int32_t k = 0;
    const double** columns = MatrixColumns(matrix, "x", &rows, &k);
    /* Against y: each of y's columns against every column of x, a column
     * of the k x ky result per column of y. */
    const int against = other != R_NilValue;
    int64_t otherRows = rows;
    int32_t sides = k;
    const double** others = against ? MatrixColumns(other, "y", &otherRows, &sides) : columns;
    if (otherRows != rows) {
        Rf_error("x and y must have as many rows, not %lld and %lld", (long long)rows, (long long)otherRows);
    }
    SEXP result = PROTECT(Rf_allocMatrix(REALSXP, k, sides));
    double* values = REAL(result);
    DuostatWhere where = {0};
    if (against) {
        for (int32_t b = 0; b < sides; ++b) {
            const int32_t status =
                DuostatMatrix(&plan, number, columns, rows, k, others[b], values + (int64_t)b * k, &where);
            /* Column -1 is y's own, reported before x's on the same row. */
            if (where.column < 0) MatrixFailure(status, &where, "y", b);
            MatrixFailure(status, &where, "x", where.column);
        }
    } else {
        /* Called for no column too, so that the plan and output are checked. */
        const int32_t status = DuostatMatrix(&plan, number, columns, rows, k, NULL, values, &where);
        MatrixFailure(status, &where, "x", where.column);
        /* The engine's layout is row-major (value of columns a and b at
         * a * k + b); R's is column-major. */
        for (int32_t a = 0; a < k; ++a) {
            for (int32_t b = a + 1; b < k; ++b) {
                const double swapped = values[(int64_t)a * k + b];
                values[(int64_t)a * k + b] = values[(int64_t)b * k + a];
                values[(int64_t)b * k + a] = swapped;
            }
        }
    }
    /* NA for a pair of fewer than 2 usable rows. */
    for (int32_t b = 0; b < sides; ++b) {
        for (int32_t a = 0; a < k; ++a) {
            double* value = &values[(int64_t)b * k + a];
            if (!ISNAN(*value)) continue;
            const int64_t usable =
                plan.missing == DUOSTAT_MISSING_OMIT ? CompleteRows(columns[a], others[b], rows) : rows;
            if (usable < 2) *value = NA_REAL;
        }
    }
    UNPROTECT(1);
    return result;
}

SEXP DuostatRKendallExact(SEXP pairs, SEXP score, SEXP alternative) {
    const int32_t n = IntArgument(pairs, "n", 0);
    const int64_t s = CountArgument(score, "s");
    const int32_t side = IntArgument(alternative, "alternative", 0);
    return Rf_ScalarReal(DuostatKendallExactP(n, s, side));
}

SEXP DuostatRKendallExactLimit(void) { return Rf_ScalarInteger(DUOSTAT_KENDALL_EXACT_MAX_PAIRS); }

SEXP DuostatROutputs(SEXP measureName) { return OutputTable(MeasureArgument(measureName)); }

SEXP DuostatREngineOutputs(void) { return EngineOutputs(); }

SEXP DuostatREngineKernels(void) {
    const DuostatEngineTableData* table = DuostatEngineTable();
    int32_t available = 0;
    for (int32_t k = 0; k < table->kernelCount; ++k) available += table->kernels[k].available != 0;
    SEXP forms = PROTECT(Rf_allocVector(STRSXP, available));
    for (int32_t k = 0, used = 0; k < table->kernelCount; ++k) {
        if (table->kernels[k].available) SET_STRING_ELT(forms, used++, Rf_mkChar(table->kernels[k].name));
    }
    SEXP result = PROTECT(Rf_allocVector(VECSXP, 2));
    SET_VECTOR_ELT(result, 0, Rf_mkString(table->kernel));
    SET_VECTOR_ELT(result, 1, forms);
    SEXP names = PROTECT(Rf_allocVector(STRSXP, 2));
    SET_STRING_ELT(names, 0, Rf_mkChar("kernel"));
    SET_STRING_ELT(names, 1, Rf_mkChar("available"));
    Rf_setAttrib(result, R_NamesSymbol, names);
    UNPROTECT(3);
    return result;
}

SEXP DuostatRVersion(void) { return Rf_mkString(DuostatEngineVersion()); }
