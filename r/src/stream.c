/*
 * Streams for R (duostat_stream): an engine stream (DuostatStream) held by
 * an ALTREP raw vector of length 0, so that R keeps it alive, frees it
 * with the vector (a finaliser on its external pointer), and writes it with
 * saveRDS(), serialize() and the like as its snapshot: the class's
 * serialized state is the engine's snapshot, and reading it back loads a
 * stream that goes on with the same bits. A copy of the vector (R's
 * duplicate) holds the same stream, as an object with state behaves.
 *
 * Each value is what rolling() gives at that row of the whole series, NA
 * and NaN alike: the rows whose window has fewer usable pairs than
 * max(min_periods, 2) are marked NA as rolling() marks them. Without
 * omitting that is the window's rows alone; omitting, the stream keeps the
 * row numbers of its last max(min_periods, 2) complete rows, for the
 * window holds enough complete pairs exactly when the oldest of them is
 * still in it.
 */
#include <limits.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <R.h>
#include <R_ext/Rdynload.h>
#include <Rinternals.h>
/* After Rinternals.h and Rdynload.h, whose types it uses. */
#include <R_ext/Altrep.h>

#include "arguments.h"
#include "duostat_engine.h"
#include "stream.h"

typedef struct RStream {
    DuostatStream* engine;
    int32_t omit;   /* missing = "omit": complete pairs decide NA */
    int64_t period; /* the plan's */
    int64_t needed; /* max(min_periods, 2) */
    /* Omitting: the row numbers of the last `needed` complete rows (at most
     * `needed`, fewer at the start), a ring from `oldest` once full. */
    int64_t* complete;
    int64_t capacity, held, oldest;
} RStream;

static R_altrep_class_t STREAM_CLASS;

static void FreeStream(RStream* stream) {
    if (stream == NULL) return;
    DuostatStreamFree(stream->engine);
    free(stream->complete);
    free(stream);
}

static void Finalise(SEXP pointer) {
    FreeStream((RStream*)R_ExternalPtrAddr(pointer));
    R_ClearExternalPtr(pointer);
}

/* The vector that holds `stream` (which it then owns). */
static SEXP Holder(RStream* stream) {
    SEXP pointer = PROTECT(R_MakeExternalPtr(stream, R_NilValue, R_NilValue));
    R_RegisterCFinalizerEx(pointer, Finalise, TRUE);
    SEXP holder = R_new_altrep(STREAM_CLASS, pointer, R_NilValue);
    UNPROTECT(1);
    return holder;
}

/* A new RStream around `engine` (freed with it on failure). */
static RStream* NewStream(DuostatStream* engine, int32_t missing, int64_t period, int64_t minPeriods) {
    RStream* stream = (RStream*)calloc(1, sizeof(RStream));
    if (stream == NULL) {
        DuostatStreamFree(engine);
        Rf_error("not enough memory for a stream");
    }
    stream->engine = engine;
    stream->omit = missing == DUOSTAT_MISSING_OMIT;
    stream->period = period;
    stream->needed = minPeriods > 2 ? minPeriods : 2;
    return stream;
}

/* Grows the ring of complete rows to hold `wanted` row numbers (it has not
 * wrapped: it wraps only once full at `needed`). */
static int GrowComplete(RStream* stream, int64_t wanted) {
    if (wanted <= stream->capacity) return 1;
    int64_t capacity = stream->capacity > 0 ? stream->capacity : 16;
    while (capacity < wanted) capacity *= 2;
    if (capacity > stream->needed) capacity = stream->needed;
    int64_t* grown = (int64_t*)realloc(stream->complete, (size_t)capacity * sizeof(int64_t));
    if (grown == NULL) return 0;
    stream->complete = grown;
    stream->capacity = capacity;
    return 1;
}

static void NoteComplete(RStream* stream, int64_t row) {
    if (stream->held < stream->needed) {
        if (!GrowComplete(stream, stream->held + 1)) Rf_error("not enough memory for a stream");
        stream->complete[stream->held++] = row;
        return;
    }
    stream->complete[stream->oldest] = row;
    stream->oldest = stream->oldest + 1 == stream->needed ? 0 : stream->oldest + 1;
}

/* True when the window ending at stream row `row` has too few usable pairs. */
static int Short(const RStream* stream, int64_t row) {
    if (!stream->omit) return row + 1 < stream->needed;
    return stream->held < stream->needed || stream->complete[stream->oldest] <= row - stream->period;
}

/* The RStream of a stream (R's list of its holder and its outputs' names). */
static RStream* StreamOf(SEXP stream) {
    SEXP holder = TYPEOF(stream) == VECSXP && XLENGTH(stream) >= 2 ? VECTOR_ELT(stream, 0) : R_NilValue;
    if (!Rf_inherits(stream, "duostat_stream")) Rf_error("stream must be a stream from duostat_stream()");
    if (!ALTREP(holder) || !R_altrep_inherits(holder, STREAM_CLASS)) {
        Rf_error("the stream's state is lost (a stream saved with serialize version 2 loses it: use version 3)");
    }
    RStream* held = (RStream*)R_ExternalPtrAddr(R_altrep_data1(holder));
    if (held == NULL) Rf_error("the stream has been freed");
    return held;
}

/* The outputs of `value` for `measure`: "all" (every output in the table's
 * order), or a vector of names or numbers, one output each. */
static int32_t* StreamOutputs(int32_t measure, SEXP value, int32_t* count) {
    if (TYPEOF(value) == STRSXP && XLENGTH(value) == 1 && OutputArgument(measure, value, 1) == OUTPUT_ALL) {
        const DuostatEngineTableData* table = DuostatEngineTable();
        for (int32_t m = 0; m < table->measureCount; ++m) {
            if (table->measures[m].number != measure) continue;
            *count = table->measures[m].outputCount;
            int32_t* outputs = (int32_t*)R_alloc((size_t)*count, sizeof(int32_t));
            for (int32_t k = 0; k < *count; ++k) outputs[k] = table->measures[m].outputs[k].number;
            return outputs;
        }
    }
    const R_xlen_t n = XLENGTH(value);
    if ((TYPEOF(value) != STRSXP && TYPEOF(value) != REALSXP && TYPEOF(value) != INTSXP) || n < 1 || n > 1000) {
        Rf_error("output must be \"all\", or names or numbers of the measure's outputs");
    }
    *count = (int32_t)n;
    int32_t* outputs = (int32_t*)R_alloc((size_t)n, sizeof(int32_t));
    for (R_xlen_t k = 0; k < n; ++k) {
        SEXP one = PROTECT(TYPEOF(value) == STRSXP    ? Rf_ScalarString(STRING_ELT(value, k))
                           : TYPEOF(value) == REALSXP ? Rf_ScalarReal(REAL(value)[k])
                                                      : Rf_ScalarInteger(INTEGER(value)[k]));
        outputs[k] = OutputArgument(measure, one, 0);
        UNPROTECT(1);
    }
    return outputs;
}

SEXP DuostatRStreamCreate(SEXP measureName, SEXP period, SEXP output, SEXP minPeriods, SEXP missing, SEXP rules) {
    DuostatPlan plan = {0};
    plan.measure = MeasureArgument(measureName);
    plan.period = IntArgument(period, "period", 1);
    plan.minPeriods = IntArgument(minPeriods, "min_periods", 1);
    plan.missing = MissingArgument(missing);
    plan.rules = RulesArgument(rules);
    plan.mode = DUOSTAT_MODE_LIBRARY;
    plan.threads = 1;
    int32_t count = 0;
    const int32_t* outputs = StreamOutputs(plan.measure, output, &count);
    DuostatStream* engine = NULL;
    DuostatWhere where = {0};
    const int32_t status = DuostatStreamCreate(&plan, outputs, count, &engine, &where);
    if (status != DUOSTAT_ENGINE_OK) EngineRefusal(status, &where, NULL);
    SEXP holder = PROTECT(Holder(NewStream(engine, plan.missing, plan.period, plan.minPeriods)));
    SEXP keys = PROTECT(Rf_allocVector(STRSXP, count));
    for (int32_t j = 0; j < count; ++j) SET_STRING_ELT(keys, j, Rf_mkChar(OutputName(plan.measure, outputs[j])));
    SEXP result = PROTECT(Rf_allocVector(VECSXP, 2));
    SET_VECTOR_ELT(result, 0, holder);
    SET_VECTOR_ELT(result, 1, keys);
    UNPROTECT(3);
    return result;
}

SEXP DuostatRStreamPush(SEXP streamList, SEXP x, SEXP y) {
    RStream* stream = StreamOf(streamList);
    SEXP names = VECTOR_ELT(streamList, 1);
    const Series xs = SeriesArgument(x, "x");
    const Series ys = SeriesArgument(y, "y");
    if (xs.count != ys.count) {
        Rf_error("x and y must have the same length, not %lld and %lld", (long long)xs.count, (long long)ys.count);
    }
    const int64_t count = xs.count;
    if (TYPEOF(names) != STRSXP || XLENGTH(names) < 1) Rf_error("stream must be a stream from duostat_stream()");
    const int32_t outputCount = (int32_t)XLENGTH(names);
    if (outputCount > 1 && count > INT_MAX) Rf_error("a push of several outputs takes at most %d rows", INT_MAX);
    SEXP results = PROTECT(Rf_allocVector(REALSXP, (R_xlen_t)(count * outputCount)));
    double* values = REAL(results);
    const int64_t first = DuostatStreamRows(stream->engine);
    DuostatWhere where = {0};
    const int32_t status = DuostatStreamPush(stream->engine, xs.values, ys.values, count, values, &where);
    /* Under raise the rows before the missing one were taken. */
    const int64_t taken = status == DUOSTAT_ENGINE_MISSING_VALUE ? where.row - first : count;
    for (int64_t i = 0; i < taken; ++i) {
        const int64_t row = first + i;
        if (stream->omit && !(ISNAN(xs.values[i]) || ISNAN(ys.values[i]))) NoteComplete(stream, row);
        if (!Short(stream, row)) continue;
        for (int32_t j = 0; j < outputCount; ++j) {
            double* value = &values[(int64_t)j * count + i];
            if (ISNAN(*value)) *value = NA_REAL;
        }
    }
    if (status == DUOSTAT_ENGINE_MISSING_VALUE) {
        Rf_error(
            "%s has a missing value (NA or NaN) at position %lld (row %lld of the stream), and missing = "
            "\"raise\"; the rows before it were taken",
            where.column == 0 ? "x" : "y", (long long)(taken + 1), (long long)(where.row + 1));
    }
    if (status != DUOSTAT_ENGINE_OK) EngineRefusal(status, &where, NULL);
    if (outputCount == 1) {
        UNPROTECT(3);
        return results;
    }
    /* Several outputs: a data frame of a column per output, as rolling()
     * gives for "all". */
    SEXP columns = PROTECT(Rf_allocVector(VECSXP, outputCount));
    for (int32_t j = 0; j < outputCount; ++j) {
        SEXP column = Rf_allocVector(REALSXP, (R_xlen_t)count);
        SET_VECTOR_ELT(columns, j, column);
        if (count > 0) memcpy(REAL(column), values + (int64_t)j * count, (size_t)count * sizeof(double));
    }
    Rf_setAttrib(columns, R_NamesSymbol, names);
    SEXP rowNames = PROTECT(Rf_allocVector(INTSXP, 2));
    INTEGER(rowNames)[0] = NA_INTEGER;
    INTEGER(rowNames)[1] = -(int)count;
    Rf_setAttrib(columns, R_RowNamesSymbol, rowNames);
    Rf_setAttrib(columns, R_ClassSymbol, Rf_mkString("data.frame"));
    UNPROTECT(5);
    return columns;
}

SEXP DuostatRStreamRows(SEXP streamList) {
    return Rf_ScalarReal((double)DuostatStreamRows(StreamOf(streamList)->engine));
}

SEXP DuostatRStreamReset(SEXP streamList) {
    RStream* stream = StreamOf(streamList);
    DuostatStreamReset(stream->engine);
    stream->held = 0;
    stream->oldest = 0;
    return R_NilValue;
}

/* A stream that holds `engine` and a copy of `from`'s complete rows. */
static RStream* CopyOf(const RStream* from, DuostatStream* engine) {
    RStream* stream = (RStream*)calloc(1, sizeof(RStream));
    if (stream != NULL) {
        *stream = *from;
        stream->complete = NULL;
        stream->capacity = 0;
    }
    if (stream == NULL || !GrowComplete(stream, from->held)) {
        free(stream);
        DuostatStreamFree(engine);
        Rf_error("not enough memory for a stream");
    }
    stream->engine = engine;
    if (from->held > 0) memcpy(stream->complete, from->complete, (size_t)from->held * sizeof(int64_t));
    return stream;
}

SEXP DuostatRStreamCopy(SEXP streamList) {
    const RStream* stream = StreamOf(streamList);
    DuostatStream* engine = NULL;
    DuostatWhere where = {0};
    const int32_t status = DuostatStreamCopy(stream->engine, &engine, &where);
    if (status != DUOSTAT_ENGINE_OK) EngineRefusal(status, &where, NULL);
    return Holder(CopyOf(stream, engine));
}

/* The holder's methods. */

static R_xlen_t HolderLength(SEXP holder) {
    (void)holder;
    return 0;
}

/* Never read (the vector is empty), but R may ask for it. */
static void* HolderData(SEXP holder, Rboolean writeable) {
    (void)writeable;
    return R_altrep_data1(holder);
}

static const void* HolderDataOrNull(SEXP holder) {
    (void)holder;
    return NULL;
}

static SEXP HolderDuplicate(SEXP holder, Rboolean deep) {
    (void)deep;
    return R_new_altrep(STREAM_CLASS, R_altrep_data1(holder), R_NilValue);
}

/* The state written for the holder: the engine's snapshot, the complete
 * rows' numbers oldest first (exact as doubles below 2^53; none unless
 * omitting), and the facts that mark NA (omitting, period, min_periods). */
static SEXP HolderState(SEXP holder) {
    const RStream* stream = (const RStream*)R_ExternalPtrAddr(R_altrep_data1(holder));
    if (stream == NULL) return NULL;
    const int64_t size = DuostatStreamSave(stream->engine, NULL, 0);
    SEXP state = PROTECT(Rf_allocVector(VECSXP, 3));
    SEXP snapshot = Rf_allocVector(RAWSXP, (R_xlen_t)size);
    SET_VECTOR_ELT(state, 0, snapshot);
    DuostatStreamSave(stream->engine, RAW(snapshot), size);
    SEXP complete = Rf_allocVector(REALSXP, (R_xlen_t)stream->held);
    SET_VECTOR_ELT(state, 1, complete);
    for (int64_t k = 0; k < stream->held; ++k) {
        const int64_t at = stream->held < stream->needed ? k : (stream->oldest + k) % stream->needed;
        REAL(complete)[k] = (double)stream->complete[at];
    }
    SEXP facts = Rf_allocVector(REALSXP, 3);
    SET_VECTOR_ELT(state, 2, facts);
    REAL(facts)[0] = stream->omit;
    REAL(facts)[1] = (double)stream->period;
    REAL(facts)[2] = (double)stream->needed;
    UNPROTECT(1);
    return state;
}

/* A holder from HolderState's state; anything else is refused. */
static SEXP HolderFromState(SEXP klass, SEXP state) {
    (void)klass;
    if (TYPEOF(state) != VECSXP || XLENGTH(state) != 3 || TYPEOF(VECTOR_ELT(state, 0)) != RAWSXP ||
        TYPEOF(VECTOR_ELT(state, 1)) != REALSXP || TYPEOF(VECTOR_ELT(state, 2)) != REALSXP ||
        XLENGTH(VECTOR_ELT(state, 2)) != 3) {
        Rf_error("not a stream's saved state");
    }
    const double* facts = REAL(VECTOR_ELT(state, 2));
    if (!(facts[0] == 0 || facts[0] == 1) || !(facts[1] >= 2 && facts[1] <= INT_MAX) ||
        !(facts[2] >= 2 && facts[2] <= facts[1]) || facts[1] != (int64_t)facts[1] || facts[2] != (int64_t)facts[2]) {
        Rf_error("not a stream's saved state");
    }
    SEXP snapshot = VECTOR_ELT(state, 0);
    DuostatStream* engine = NULL;
    DuostatWhere where = {0};
    const int32_t status = DuostatStreamLoad(RAW(snapshot), (int64_t)XLENGTH(snapshot), &engine, &where);
    if (status != DUOSTAT_ENGINE_OK) EngineRefusal(status, &where, NULL);
    RStream* stream = NewStream(engine, facts[0] == 1 ? DUOSTAT_MISSING_OMIT : DUOSTAT_MISSING_PROPAGATE,
                                (int64_t)facts[1], (int64_t)facts[2]);
    SEXP complete = VECTOR_ELT(state, 1);
    const int64_t held = (int64_t)XLENGTH(complete);
    const int64_t rows = DuostatStreamRows(engine);
    int valid = held <= stream->needed && (stream->omit || held == 0) && GrowComplete(stream, held);
    for (int64_t k = 0; valid && k < held; ++k) {
        const double row = REAL(complete)[k];
        valid =
            row >= 0 && row < (double)rows && row == (double)(int64_t)row && (k == 0 || row > REAL(complete)[k - 1]);
        if (valid) stream->complete[k] = (int64_t)row;
    }
    if (!valid) {
        FreeStream(stream);
        Rf_error("not a stream's saved state");
    }
    stream->held = held;
    return Holder(stream);
}

void RegisterStreams(DllInfo* info) {
    STREAM_CLASS = R_make_altraw_class("duostat_stream_state", "duostat", info);
    R_set_altrep_Length_method(STREAM_CLASS, HolderLength);
    R_set_altvec_Dataptr_method(STREAM_CLASS, HolderData);
    R_set_altvec_Dataptr_or_null_method(STREAM_CLASS, HolderDataOrNull);
    R_set_altrep_Duplicate_method(STREAM_CLASS, HolderDuplicate);
    R_set_altrep_Serialized_state_method(STREAM_CLASS, HolderState);
    R_set_altrep_Unserialize_method(STREAM_CLASS, HolderFromState);
}
