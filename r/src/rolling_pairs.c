/*
 * Rolling windows over many pairs of columns at once (rolling_cor): one
 * engine run (DuostatRollingPairs) over every pair of a matrix's columns, or
 * every column of x against every column of y, written straight into R's
 * column-major array [time, column of x, column of y]. Each pair's values
 * are those rolling() gives for the two columns, NA and NaN alike: the
 * positions with too few usable pairs are marked NA here as rolling() marks
 * them.
 */
#include <stdint.h>

#include <R.h>
#include <Rinternals.h>

#include "arguments.h"
#include "duostat_engine.h"
#include "rolling_pairs.h"

/* Raises R's interrupt check in a top-level context of its own, so that an
 * interrupt never unwinds the engine's frames: InterruptRequested returns
 * non-zero when the user asked to stop. */
static void CheckInterrupt(void* unused) {
    (void)unused;
    R_CheckUserInterrupt();
}

int32_t InterruptRequested(void* context, int64_t done, int64_t total) {
    (void)context;
    (void)done;
    (void)total;
    return R_ToplevelExec(CheckInterrupt, NULL) == FALSE;
}

/* The rows and columns of `value`, a double matrix (R code makes it one). */
static void MatrixShape(SEXP value, const char* name, int64_t* rows, int32_t* columns) {
    SEXP dim = Rf_getAttrib(value, R_DimSymbol);
    if (TYPEOF(value) != REALSXP || XLENGTH(dim) != 2) Rf_error("%s must be a numeric matrix", name);
    *rows = INTEGER(dim)[0];
    *columns = INTEGER(dim)[1];
}

/* An R error naming the cell of the first missing value under "raise":
 * column `column` of the engine's columns, x's first and then y's. */
static void MissingFailure(int64_t row, int32_t column, int32_t xColumns) {
    const int inX = column < xColumns;
    Rf_error("column %d of %s has a missing value (NA or NaN) at row %lld, and missing = \"raise\"",
             (int)(inX ? column + 1 : column - xColumns + 1), inX ? "x" : "y", (long long)(row + 1));
}

/* NA in place of the NaN of the positions whose window has fewer usable
 * pairs than max(min_periods, 2), as rolling() marks them. Without omitting
 * the count is the window's rows, the same for every pair (`shared`);
 * omitting, it is the pair's complete rows. */
static void MarkUnavailable(const DuostatPlan* plan, const double* a, const double* b, int64_t rows,
                            const int64_t* shared, int64_t* usable, double* values) {
    const int64_t needed = plan->minPeriods > 2 ? plan->minPeriods : 2;
    const int64_t* counts = shared;
    if (counts == NULL) {
        DuostatWhere where;
        DuostatRollingUsable(plan, a, b, rows, usable, NULL, &where);
        counts = usable;
    }
    for (int64_t i = 0; i < rows; ++i) {
        if (counts[i] < needed && ISNAN(values[i])) values[i] = NA_REAL;
    }
}

DuostatPlan RollingPlanArgument(SEXP measureName, SEXP period, SEXP minPeriods, SEXP missing, SEXP newestFirst,
                                SEXP threads, SEXP rules, SEXP mode) {
    DuostatPlan plan;
    plan.measure = MeasureArgument(measureName);
    plan.rules = RulesArgument(rules);
    /* A period (or min_periods) beyond the int range is the largest int: no
     * window holds more pairs. */
    plan.period = IntArgument(period, "period", 1);
    plan.minPeriods = IntArgument(minPeriods, "min_periods", 1);
    plan.missing = MissingArgument(missing);
    plan.newestFirst = FlagArgument(newestFirst, "newest_first");
    plan.mode = ModeArgument(mode);
    plan.threads = ThreadsArgument(threads);
    plan.progress = InterruptRequested;
    plan.progressContext = NULL;
    /* The plan's ranges, checked by the engine and refused in its words. */
    DuostatWhere where = {0};
    const int32_t checked = DuostatCheckPlan(&plan, &where);
    if (checked != DUOSTAT_ENGINE_OK) EngineRefusal(checked, &where, NULL);
    return plan;
}

SEXP DuostatRRollingPairs(SEXP measureName, SEXP x, SEXP y, SEXP period, SEXP output, SEXP minPeriods, SEXP missing,
                          SEXP newestFirst, SEXP threads, SEXP rules, SEXP mode) {
    const DuostatPlan plan =
        RollingPlanArgument(measureName, period, minPeriods, missing, newestFirst, threads, rules, mode);
    const int32_t number = OutputArgument(plan.measure, output, 0);
    int64_t rows = 0;
    int32_t xColumns = 0;
    int32_t yColumns = 0;
    MatrixShape(x, "x", &rows, &xColumns);
    const int against = y != R_NilValue;
    if (against) {
        int64_t yRows = 0;
        MatrixShape(y, "y", &yRows, &yColumns);
        if (yRows != rows)
            Rf_error("x and y must have as many rows, not %lld and %lld", (long long)rows, (long long)yRows);
    }
    const int32_t sides = against ? yColumns : xColumns;
    const double cells = (double)rows * (double)xColumns * (double)sides;
    if (cells > (double)R_XLEN_T_MAX) Rf_error("the result would hold %.0f values, more than R's vectors hold", cells);

    /* The engine's columns: x's, then y's. */
    const int32_t k = xColumns + (against ? yColumns : 0);
    const double** columns = (const double**)R_alloc(k > 0 ? (size_t)k : 1, sizeof(double*));
    for (int32_t c = 0; c < xColumns; ++c) columns[c] = REAL(x) + (int64_t)c * rows;
    for (int32_t c = 0; c < (against ? yColumns : 0); ++c) columns[xColumns + c] = REAL(y) + (int64_t)c * rows;

    /* The pairs and where each goes: the series of cell (a, b) starts at
     * rows * (a + xColumns * b). Over x alone each unordered pair is run once
     * and fills both of its cells, but Spearman with missing = "library"
     * ranks a NaN by the order of the pair, so there every ordered pair is
     * run. */
    const int ordered = !against && plan.measure == DUOSTAT_ENGINE_SPEARMAN && plan.missing == DUOSTAT_MISSING_LIBRARY;
    int64_t pairCount = 0;
    if (against) {
        pairCount = (int64_t)xColumns * yColumns;
    } else {
        pairCount = ordered ? (int64_t)xColumns * xColumns : (int64_t)xColumns * (xColumns + 1) / 2;
    }
    int32_t* pairs = (int32_t*)R_alloc(pairCount > 0 ? (size_t)(2 * pairCount) : 1, sizeof(int32_t));
    int64_t* offsets = (int64_t*)R_alloc(pairCount > 0 ? (size_t)(2 * pairCount) : 1, sizeof(int64_t));
    int64_t p = 0;
    for (int32_t b = 0; b < sides; ++b) {
        const int32_t firstA = against || ordered ? 0 : b;
        for (int32_t a = firstA; a < xColumns; ++a, ++p) {
            pairs[2 * p] = a;
            pairs[2 * p + 1] = against ? xColumns + b : b;
            offsets[2 * p] = rows * ((int64_t)a + (int64_t)xColumns * b);
            offsets[2 * p + 1] = against || ordered || a == b ? -1 : rows * ((int64_t)b + (int64_t)xColumns * a);
        }
    }

    SEXP dim = PROTECT(Rf_allocVector(INTSXP, 3));
    INTEGER(dim)[0] = (int)rows;
    INTEGER(dim)[1] = xColumns;
    INTEGER(dim)[2] = sides;
    SEXP results = PROTECT(Rf_allocVector(REALSXP, (R_xlen_t)cells));
    Rf_setAttrib(results, R_DimSymbol, dim);
    if (pairCount > 0 && rows > 0) {
        DuostatWhere where;
        const int32_t status =
            DuostatRollingPairs(&plan, number, columns, rows, k, pairs, pairCount, REAL(results), offsets, 1, &where);
        if (status == DUOSTAT_ENGINE_MISSING_VALUE) MissingFailure(where.row, where.column, xColumns);
        if (status == DUOSTAT_ENGINE_CANCELLED) Rf_error("interrupted");
        if (status == DUOSTAT_ENGINE_NO_MEMORY) Rf_error("not enough memory for the engine's work");
        if (status != DUOSTAT_ENGINE_OK) Rf_error("the engine refused the arguments (status %d)", (int)status);
        int64_t* usable = (int64_t*)R_alloc((size_t)rows, sizeof(int64_t));
        int64_t* shared = NULL;
        if (plan.missing != DUOSTAT_MISSING_OMIT) {
            shared = (int64_t*)R_alloc((size_t)rows, sizeof(int64_t));
            DuostatRollingUsable(&plan, NULL, NULL, rows, shared, NULL, &where);
        }
        /* Every cell: a pair's second cell is a copy of its first. */
        for (int32_t b = 0; b < sides; ++b) {
            for (int32_t a = 0; a < xColumns; ++a) {
                const double* second = against ? columns[xColumns + b] : columns[b];
                MarkUnavailable(&plan, columns[a], second, rows, shared, usable,
                                REAL(results) + rows * ((int64_t)a + (int64_t)xColumns * b));
            }
        }
    }
    UNPROTECT(2);
    return results;
}

SEXP DuostatRThreads(void) { return Rf_ScalarInteger(DuostatEngineThreads()); }
