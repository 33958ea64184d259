/* The R package's argument checks and conversions (see arguments.h). */
#include "arguments.h"

#include <ctype.h>
#include <math.h>
#include <stdio.h>
#include <string.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include "duostat.h"
#include "duostat_engine.h"

/* One output of a measure: its name as the library spells it ("FisherZ")
 * and its number. */
typedef struct Output {
    const char* name;
    int32_t number;
} Output;

/* The library's outputs come from duostat.h's tables, in number order from
 * 0, so that an output added there reaches R with no edit here. */
#define DUOSTAT_R_LIBRARY_OUTPUT(name) {#name, name},
static const Output PEARSON_OUTPUTS[] = {DUOSTAT_PEARSON_OUTPUTS(DUOSTAT_R_LIBRARY_OUTPUT)};
static const Output KENDALL_OUTPUTS[] = {
    DUOSTAT_KENDALL_OUTPUTS(DUOSTAT_R_LIBRARY_OUTPUT) /* then the engine's own statistics: */
    {"TieCorrectedZ", DUOSTAT_ENGINE_KENDALL_TIE_SCORE},
    {"TieCorrectedSignificance", DUOSTAT_ENGINE_KENDALL_TIE_P},
    {"ExactSignificance", DUOSTAT_ENGINE_KENDALL_EXACT_P}};
static const Output SPEARMAN_OUTPUTS[] = {DUOSTAT_SPEARMAN_OUTPUTS(DUOSTAT_R_LIBRARY_OUTPUT)};
#undef DUOSTAT_R_LIBRARY_OUTPUT

#define DUOSTAT_R_COUNT(name) +1
enum {
    PEARSON_LIBRARY_OUTPUTS = 0 DUOSTAT_PEARSON_OUTPUTS(DUOSTAT_R_COUNT),
    KENDALL_LIBRARY_OUTPUTS = 0 DUOSTAT_KENDALL_OUTPUTS(DUOSTAT_R_COUNT),
    SPEARMAN_LIBRARY_OUTPUTS = 0 DUOSTAT_SPEARMAN_OUTPUTS(DUOSTAT_R_COUNT)
};
#undef DUOSTAT_R_COUNT

/* The measures by their engine number, with their outputs. The library's
 * outputs come first, numbered 0 .. libraryCount - 1. */
typedef struct Measure {
    const char* name;
    const Output* outputs;
    int32_t count;
    int32_t libraryCount;
} Measure;

#define DUOSTAT_R_COUNT_OF(array) ((int32_t)(sizeof array / sizeof array[0]))
static const Measure MEASURES[] = {
    {"pearson", PEARSON_OUTPUTS, DUOSTAT_R_COUNT_OF(PEARSON_OUTPUTS), PEARSON_LIBRARY_OUTPUTS},
    {"kendall", KENDALL_OUTPUTS, DUOSTAT_R_COUNT_OF(KENDALL_OUTPUTS), KENDALL_LIBRARY_OUTPUTS},
    {"spearman", SPEARMAN_OUTPUTS, DUOSTAT_R_COUNT_OF(SPEARMAN_OUTPUTS), SPEARMAN_LIBRARY_OUTPUTS},
};

static const char* const POLICIES[] = {"propagate", "omit", "raise", "library"};

/* A short description of an R value's kind for error messages. */
static const char* KindOf(SEXP value) {
    if (Rf_inherits(value, "factor")) return "a factor";
    if (Rf_inherits(value, "Date")) return "a Date";
    if (Rf_inherits(value, "POSIXt")) return "a date-time";
    if (Rf_isFrame(value)) return "a data frame";
    return Rf_type2char(TYPEOF(value));
}

/* name lowercased, without '_' and '-', into `into` (at most size - 1
 * characters; longer names are cut, which no known name is). */
static void Normalise(const char* name, char* into, size_t size) {
    size_t used = 0;
    for (; *name != '\0' && used + 1 < size; ++name) {
        if (*name == '_' || *name == '-') continue;
        into[used++] = (char)tolower((unsigned char)*name);
    }
    into[used] = '\0';
}

/* The snake_case spelling of a library-style name: "FisherZ" gives
 * "fisher_z" (an '_' before every capital but the first, all lowercased). */
static void SnakeCase(const char* name, char* into, size_t size) {
    size_t used = 0;
    for (const char* c = name; *c != '\0' && used + 2 < size; ++c) {
        if (isupper((unsigned char)*c) && c != name) into[used++] = '_';
        into[used++] = (char)tolower((unsigned char)*c);
    }
    into[used] = '\0';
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

int32_t MeasureArgument(SEXP value) {
    const char* text = StringOf(value);
    if (text != NULL) {
        char key[32];
        Normalise(text, key, sizeof key);
        for (int32_t m = 0; m < 3; ++m) {
            if (strcmp(key, MEASURES[m].name) == 0) return m;
        }
        Rf_error("unknown measure \"%s\"; the measures are \"pearson\", \"kendall\" and \"spearman\"", text);
    }
    Rf_error("measure must be one of \"pearson\", \"kendall\" and \"spearman\"");
    return -1; /* not reached */
}

int32_t MissingArgument(SEXP value) {
    const char* text = StringOf(value);
    if (text != NULL) {
        char key[32];
        Normalise(text, key, sizeof key);
        for (int32_t p = 0; p < 4; ++p) {
            if (strcmp(key, POLICIES[p]) == 0) return p;
        }
        Rf_error(
            "unknown missing-value policy \"%s\"; missing must be \"propagate\", \"omit\", \"raise\" or "
            "\"library\"",
            text);
    }
    Rf_error("missing must be one of \"propagate\", \"omit\", \"raise\" and \"library\"");
    return -1; /* not reached */
}

/* The list of a measure's output names for messages: "a, b, c". */
static void NamesOf(const Measure* measure, char* into, size_t size) {
    into[0] = '\0';
    for (int32_t k = 0; k < measure->count; ++k) {
        if (k > 0) strncat(into, ", ", size - strlen(into) - 1);
        char name[OUTPUT_NAME_SIZE];
        SnakeCase(measure->outputs[k].name, name, sizeof name);
        strncat(into, name, size - strlen(into) - 1);
    }
}

int32_t OutputArgument(int32_t measure, SEXP value, int allowAll) {
    const Measure* m = &MEASURES[measure];
    char names[256];
    const char* text = StringOf(value);
    if (text != NULL) {
        char key[64];
        char candidate[64];
        Normalise(text, key, sizeof key);
        if (allowAll && strcmp(key, "all") == 0) return OUTPUT_ALL;
        for (int32_t k = 0; k < m->count; ++k) {
            Normalise(m->outputs[k].name, candidate, sizeof candidate);
            if (strcmp(key, candidate) == 0) return m->outputs[k].number;
        }
        NamesOf(m, names, sizeof names);
        for (int32_t other = 0; other < 3; ++other) {
            for (int32_t k = 0; k < MEASURES[other].count; ++k) {
                Normalise(MEASURES[other].outputs[k].name, candidate, sizeof candidate);
                if (strcmp(key, candidate) == 0) {
                    Rf_error("%s has no output \"%s\" (an output of %s); its outputs are %s%s", m->name, text,
                             MEASURES[other].name, names, allowAll ? ", or \"all\"" : "");
                }
            }
        }
        Rf_error("unknown output \"%s\"; %s's outputs are %s%s", text, m->name, names, allowAll ? ", or \"all\"" : "");
    }
    if ((TYPEOF(value) == REALSXP || TYPEOF(value) == INTSXP) && XLENGTH(value) == 1 && !Rf_isFactor(value)) {
        const double number = Rf_asReal(value);
        for (int32_t k = 0; k < m->count; ++k) {
            if (number == (double)m->outputs[k].number) return m->outputs[k].number;
        }
        NamesOf(m, names, sizeof names);
        if (ISNAN(number)) Rf_error("output must be a name or a number, not NA");
        /* The engine's own statistics after the library's 0 .. last. */
        char numbers[128];
        int used = snprintf(numbers, sizeof numbers, "0 to %d", (int)m->libraryCount - 1);
        for (int32_t k = m->libraryCount; k < m->count && used < (int)sizeof numbers; ++k) {
            used += snprintf(numbers + used, sizeof numbers - (size_t)used, "%s%d", k + 1 == m->count ? " and " : ", ",
                             (int)m->outputs[k].number);
        }
        Rf_error("%s has no output %g; its outputs are %s (numbers %s)", m->name, number, names, numbers);
    }
    Rf_error("output must be one name or one number, not %s of length %lld", KindOf(value), (long long)XLENGTH(value));
    return -1; /* not reached */
}

void OutputName(int32_t measure, int32_t output, char* into, size_t size) {
    const Measure* m = &MEASURES[measure];
    for (int32_t k = 0; k < m->count; ++k) {
        if (m->outputs[k].number == output) {
            SnakeCase(m->outputs[k].name, into, size);
            return;
        }
    }
    snprintf(into, size, "%d", (int)output);
}

int32_t LibraryOutputs(int32_t measure, int32_t* outputs) {
    const Measure* m = &MEASURES[measure];
    if (outputs != NULL) {
        for (int32_t k = 0; k < m->libraryCount; ++k) outputs[k] = m->outputs[k].number;
    }
    return m->libraryCount;
}

SEXP OutputTable(int32_t measure) {
    const Measure* m = &MEASURES[measure];
    SEXP table = PROTECT(Rf_allocVector(INTSXP, m->count));
    SEXP names = PROTECT(Rf_allocVector(STRSXP, m->count));
    for (int32_t k = 0; k < m->count; ++k) {
        INTEGER(table)[k] = m->outputs[k].number;
        char name[OUTPUT_NAME_SIZE];
        SnakeCase(m->outputs[k].name, name, sizeof name);
        SET_STRING_ELT(names, k, Rf_mkChar(name));
    }
    Rf_setAttrib(table, R_NamesSymbol, names);
    UNPROTECT(2);
    return table;
}

int64_t CountArgument(SEXP value, const char* name, int64_t least) {
    if (TYPEOF(value) == LGLSXP && XLENGTH(value) == 1 && LOGICAL(value)[0] == NA_LOGICAL) {
        Rf_error("%s must be a number, not NA", name);
    }
    if ((TYPEOF(value) != REALSXP && TYPEOF(value) != INTSXP) || XLENGTH(value) != 1 || Rf_isFactor(value)) {
        Rf_error("%s must be one number, not %s of length %lld", name, KindOf(value), (long long)XLENGTH(value));
    }
    const double number = Rf_asReal(value);
    if (ISNAN(number)) Rf_error("%s must be a number, not NA", name);
    if (number != floor(number)) Rf_error("%s must be a whole number, not %g", name, number);
    if (number < (double)least) Rf_error("%s must be %lld or more, not %g", name, (long long)least, number);
    const double largest = (double)(INT64_MAX / 2);
    return number > largest ? INT64_MAX / 2 : (int64_t)number;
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
    int32_t threads = 0;
    if (value != R_NilValue) {
        const int64_t asked = CountArgument(value, "threads", 1);
        threads = asked > INT32_MAX ? INT32_MAX : (int32_t)asked;
    }
#ifndef _WIN32
    if (getpid() != loadingProcess) threads = 1;
#endif
    return threads;
}
