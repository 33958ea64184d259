/* The R package's argument checks and conversions (see arguments.h). */
#include "arguments.h"

#include <ctype.h>
#include <math.h>
#include <string.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include "duostat_engine.h"

/* The engine's table entry of `measure`, a number the engine accepted. The
 * outputs, their names and which are the library's come from it (it is
 * built from duostat.h's tables), so that a new output reaches R with no
 * edit here. */
static const DuostatTableMeasure* MeasureFacts(int32_t measure) {
    const DuostatEngineTableData* table = DuostatEngineTable();
    for (int32_t m = 0; m < table->measureCount; ++m) {
        if (table->measures[m].number == measure) return &table->measures[m];
    }
    Rf_error("the engine has no measure %d", (int)measure);
    return NULL; /* not reached */
}

/* A short description of an R value's kind for error messages. */
static const char* KindOf(SEXP value) {
    if (Rf_inherits(value, "factor")) return "a factor";
    if (Rf_inherits(value, "Date")) return "a Date";
    if (Rf_inherits(value, "POSIXt")) return "a date-time";
    if (Rf_isFrame(value)) return "a data frame";
    return Rf_type2char(TYPEOF(value));
}

/* The single string of `value`, or null when it is not one (NA included). */
static const char* StringOf(SEXP value) {
    if (TYPEOF(value) != STRSXP || XLENGTH(value) != 1 || STRING_ELT(value, 0) == NA_STRING) return NULL;
    return CHAR(STRING_ELT(value, 0));
}

Series SeriesArgument(SEXP value, const char* name) {
    Series series;
    SEXP dim = Rf_getAttrib(value, R_DimSymbol);
    if (dim != R_NilValue) {
        if (XLENGTH(dim) != 2 || INTEGER(dim)[1] != 1) {
            if (XLENGTH(dim) == 2) {
                Rf_error("%s must be one series (a vector or a one-column matrix), not a %d x %d matrix", name,
                         INTEGER(dim)[0], INTEGER(dim)[1]);
            }
            Rf_error("%s must be one series (a vector or a one-column matrix), not an array of %d dimensions", name,
                     (int)XLENGTH(dim));
        }
    }
    const int refused = Rf_inherits(value, "factor") || Rf_inherits(value, "Date") || Rf_inherits(value, "POSIXt");
    if (TYPEOF(value) == REALSXP && !refused) {
        series.owner = PROTECT(value);
    } else if ((TYPEOF(value) == INTSXP || TYPEOF(value) == LGLSXP) && !refused) {
        series.owner = PROTECT(Rf_coerceVector(value, REALSXP));
    } else {
        Rf_error("%s must be numeric (a numeric vector, or a ts, zoo or xts series), not %s", name, KindOf(value));
    }
    series.values = REAL(series.owner);
    series.count = (int64_t)XLENGTH(series.owner);
    return series;
}

void EngineRefusal(int32_t status, const DuostatWhere* where, const char* name) {
    char message[1024];
    DuostatMessage(status, where, DUOSTAT_NAMING_SNAKE, name, message, (int64_t)sizeof message);
    Rf_error("%s", message);
}

/* True for "all" in any case, which stands for every output. */
static int IsAll(const char* text) {
    static const char ALL[] = "all";
    for (size_t k = 0; k < sizeof ALL; ++k) {
        if (tolower((unsigned char)text[k]) != ALL[k]) return 0;
    }
    return 1;
}

/* The single string of `value` for the argument `name`, refused otherwise. */
static const char* NameArgument(SEXP value, const char* name) {
    const char* text = StringOf(value);
    if (text == NULL) {
        if (TYPEOF(value) == STRSXP && XLENGTH(value) == 1) Rf_error("%s must be a name, not NA", name);
        Rf_error("%s must be one name (a string), not %s of length %lld", name, KindOf(value),
                 (long long)XLENGTH(value));
    }
    return text;
}

/* The number that the engine's `find` gives the name `value` of the
 * argument `name`, or its refusal. */
static int32_t FoundArgument(SEXP value, const char* name,
                             int32_t (*find)(const char* text, int32_t* found, DuostatWhere* where)) {
    const char* text = NameArgument(value, name);
    int32_t found = 0;
    DuostatWhere where = {0};
    const int32_t status = find(text, &found, &where);
    if (status != DUOSTAT_ENGINE_OK) EngineRefusal(status, &where, text);
    return found;
}

int32_t MeasureArgument(SEXP value) { return FoundArgument(value, "measure", DuostatFindMeasure); }

int32_t MissingArgument(SEXP value) { return FoundArgument(value, "missing", DuostatFindMissing); }

int32_t ModeArgument(SEXP value) { return FoundArgument(value, "mode", DuostatFindMode); }
int32_t RulesArgument(SEXP value) { return FoundArgument(value, "rules", DuostatFindRules); }

int32_t OutputArgument(int32_t measure, SEXP value, int allowAll) {
    const char* text = StringOf(value);
    if (text != NULL) {
        if (allowAll && IsAll(text)) return OUTPUT_ALL;
        int32_t output = 0;
        DuostatWhere where = {0};
        const int32_t status = DuostatFindOutput(measure, text, &output, &where);
        if (status != DUOSTAT_ENGINE_OK) EngineRefusal(status, &where, text);
        return output;
    }
    if (TYPEOF(value) == STRSXP && XLENGTH(value) == 1) Rf_error("output must be a name or a number, not NA");
    if (TYPEOF(value) != REALSXP && TYPEOF(value) != INTSXP) {
        Rf_error("output must be one name or one number, not %s of length %lld", KindOf(value),
                 (long long)XLENGTH(value));
    }
    /* A number: the engine's call checks that the measure has it. */
    return IntArgument(value, "output", 0);
}

const char* OutputName(int32_t measure, int32_t output) {
    const DuostatTableMeasure* m = MeasureFacts(measure);
    for (int32_t k = 0; k < m->outputCount; ++k) {
        if (m->outputs[k].number == output) return m->outputs[k].key;
    }
    Rf_error("%s has no output %d", m->name, (int)output);
    return NULL; /* not reached */
}

int32_t AllOutputs(int32_t measure, int32_t* outputs) {
    const DuostatTableMeasure* m = MeasureFacts(measure);
    for (int32_t k = 0; outputs != NULL && k < m->outputCount; ++k) outputs[k] = m->outputs[k].number;
    return m->outputCount;
}

SEXP OutputTable(int32_t measure) {
    const DuostatTableMeasure* m = MeasureFacts(measure);
    SEXP table = PROTECT(Rf_allocVector(INTSXP, m->outputCount));
    SEXP names = PROTECT(Rf_allocVector(STRSXP, m->outputCount));
    for (int32_t k = 0; k < m->outputCount; ++k) {
        INTEGER(table)[k] = m->outputs[k].number;
        SET_STRING_ELT(names, k, Rf_mkChar(m->outputs[k].key));
    }
    Rf_setAttrib(table, R_NamesSymbol, names);
    UNPROTECT(2);
    return table;
}

SEXP EngineOutputs(void) {
    const DuostatEngineTableData* table = DuostatEngineTable();
    SEXP measures = PROTECT(Rf_allocVector(VECSXP, table->measureCount));
    SEXP measureNames = PROTECT(Rf_allocVector(STRSXP, table->measureCount));
    static const char* const FIELDS[] = {"number", "name", "key", "library"};
    for (int32_t m = 0; m < table->measureCount; ++m) {
        const DuostatTableMeasure* facts = &table->measures[m];
        const int32_t count = facts->outputCount;
        SEXP fields = PROTECT(Rf_allocVector(VECSXP, 4));
        SEXP numbers = Rf_allocVector(INTSXP, count);
        SET_VECTOR_ELT(fields, 0, numbers);
        SEXP names = Rf_allocVector(STRSXP, count);
        SET_VECTOR_ELT(fields, 1, names);
        SEXP keys = Rf_allocVector(STRSXP, count);
        SET_VECTOR_ELT(fields, 2, keys);
        SEXP library = Rf_allocVector(LGLSXP, count);
        SET_VECTOR_ELT(fields, 3, library);
        for (int32_t k = 0; k < count; ++k) {
            INTEGER(numbers)[k] = facts->outputs[k].number;
            SET_STRING_ELT(names, k, Rf_mkChar(facts->outputs[k].name));
            SET_STRING_ELT(keys, k, Rf_mkChar(facts->outputs[k].key));
            LOGICAL(library)[k] = facts->outputs[k].library != 0;
        }
        SEXP fieldNames = PROTECT(Rf_allocVector(STRSXP, 4));
        for (int f = 0; f < 4; ++f) SET_STRING_ELT(fieldNames, f, Rf_mkChar(FIELDS[f]));
        Rf_setAttrib(fields, R_NamesSymbol, fieldNames);
        SET_VECTOR_ELT(measures, m, fields);
        SET_STRING_ELT(measureNames, m, Rf_mkChar(facts->name));
        UNPROTECT(2);
    }
    Rf_setAttrib(measures, R_NamesSymbol, measureNames);
    UNPROTECT(2);
    return measures;
}

/* The one whole number of `value` as a double (no NA, no fraction). */
static double WholeArgument(SEXP value, const char* name) {
    if (TYPEOF(value) == LGLSXP && XLENGTH(value) == 1 && LOGICAL(value)[0] == NA_LOGICAL) {
        Rf_error("%s must be a number, not NA", name);
    }
    if ((TYPEOF(value) != REALSXP && TYPEOF(value) != INTSXP) || XLENGTH(value) != 1 || Rf_isFactor(value)) {
        Rf_error("%s must be one number, not %s of length %lld", name, KindOf(value), (long long)XLENGTH(value));
    }
    const double number = Rf_asReal(value);
    if (ISNAN(number)) Rf_error("%s must be a number, not NA", name);
    if (number != floor(number)) Rf_error("%s must be a whole number, not %g", name, number);
    return number;
}

int64_t CountArgument(SEXP value, const char* name) {
    const double number = WholeArgument(value, name);
    const double bound = 9007199254740992.0; /* 2^53: every whole double below it is exact */
    if (number >= bound) return (int64_t)bound;
    if (number <= -bound) return -(int64_t)bound;
    return (int64_t)number;
}

int32_t IntArgument(SEXP value, const char* name, int largestAbove) {
    const double number = WholeArgument(value, name);
    if (largestAbove && number > (double)INT32_MAX) return INT32_MAX;
    if (number < (double)INT32_MIN || number > (double)INT32_MAX) {
        Rf_error("%s must be a number from %d to %d, not %g", name, INT32_MIN, INT32_MAX, number);
    }
    return (int32_t)number;
}

int FlagArgument(SEXP value, const char* name) {
    if ((TYPEOF(value) == LGLSXP || TYPEOF(value) == INTSXP || TYPEOF(value) == REALSXP) && XLENGTH(value) == 1) {
        const double flag = Rf_asReal(value);
        if (flag == 0.0 || flag == 1.0) return flag == 1.0;
    }
    Rf_error("%s must be TRUE or FALSE", name);
    return 0; /* not reached */
}

#ifndef _WIN32
/* The process that loaded the package. A child forked from it (as by
 * parallel::mclapply) has none of its parent's engine threads, and runs
 * the engine on its own thread. */
static pid_t loadingProcess = 0;
#endif

void NoteLoadingProcess(void) {
#ifndef _WIN32
    loadingProcess = getpid();
#endif
}

int32_t ThreadsArgument(SEXP value) {
    int32_t threads = value == R_NilValue ? 0 : IntArgument(value, "threads", 1);
#ifndef _WIN32
    /* A negative count is left for the engine to refuse. */
    if (getpid() != loadingProcess && threads >= 0) threads = 1;
#endif
    return threads;
}
