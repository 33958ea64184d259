/* The R package's streams (R/stream.R), registered in init.c. */
#ifndef DUOSTAT_R_STREAM_H
#define DUOSTAT_R_STREAM_H

#include <R_ext/Rdynload.h>
#include <Rinternals.h>

/* A new stream: a list of its holder (an empty raw vector that R saves as
 * the stream's snapshot) and the outputs' names. */
SEXP DuostatRStreamCreate(SEXP measureName, SEXP period, SEXP output, SEXP minPeriods, SEXP missing, SEXP rules);

/* Each takes a stream, R's list of class "duostat_stream" whose first two
 * elements are DuostatRStreamCreate's. */

/* Pushes the rows x, y: a double vector of a value per row, or for several
 * outputs a data frame with a column per output. */
SEXP DuostatRStreamPush(SEXP stream, SEXP x, SEXP y);

/* The rows pushed (a double); empties the stream; a new holder of an
 * independent copy. */
SEXP DuostatRStreamRows(SEXP stream);
SEXP DuostatRStreamReset(SEXP stream);
SEXP DuostatRStreamCopy(SEXP stream);

/* Registers the holders' class with R; called once, at loading. */
void RegisterStreams(DllInfo* info);

#endif /* DUOSTAT_R_STREAM_H */
