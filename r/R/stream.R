#' A rolling window over live data, one row at a time
#'
#' A stream takes the rows of two series as they arrive (a price feed, a
#' sensor, a log) and answers each with the value of \code{measure} for the
#' window of the \code{period} rows up to and including it: bit for bit what
#' \code{\link{rolling}} gives at that row of the whole series pushed so far,
#' \code{NA} and \code{NaN} alike. A push costs one step of the rolling run,
#' however many rows came before, and the stream keeps only its window's
#' state and its last rows, so its memory is bounded by the period.
#'
#' A stream is an object with state: \code{push()} changes it, and every
#' name bound to it sees the change (as an environment behaves).
#' \code{copy_stream()} gives an independent one that goes on exactly as the
#' stream would; \code{reset()} empties it. Its memory is freed when R
#' collects it.
#'
#' \code{saveRDS()} and \code{serialize()} write a stream as the engine's
#' snapshot of its state (the plan, the rows pushed and the rows the next
#' window needs), and \code{readRDS()} gives a stream that goes on with the
#' same bits, in another session too: the holder of the state is an ALTREP
#' vector whose class writes the snapshot when R serializes it and loads it
#' when R reads it back, so no hook is needed. A snapshot that is not whole
#' and valid is refused when read. Serialization version 2 (which knows no
#' ALTREP) cannot keep the state: its streams refuse to push.
#'
#' Under the statistic rules a window without spread gives \code{NaN}, as in
#' \code{rolling()}, but a push gives no warning for it: a live feed in a
#' flat stretch would warn at every row.
#'
#' @param period the number of rows per window, 2 or more; a number beyond
#'   \code{.Machine$integer.max} is taken as that.
#' @param measure \code{"pearson"}, \code{"kendall"} or \code{"spearman"}.
#' @param output one of the measure's outputs by name or number (see
#'   \code{\link{duostat_outputs}}), several of them, or \code{"all"} for
#'   every output of the measure (the library's, then the engine's
#'   statistics) in the table's order.
#' @param min_periods the fewest usable pairs that give a value, 1 to
#'   \code{period}; a window needs 2 in any case.
#' @param missing \code{"propagate"} (the default, as \code{rolling()}),
#'   \code{"omit"}, \code{"raise"} or \code{"library"}, as for
#'   \code{\link{rolling}}. Under \code{"raise"} a push with a missing value
#'   is an error naming it; the rows before it were taken.
#' @param rules \code{"statistic"} (the default) or \code{"library"}: with
#'   \code{rules = "library"} and \code{missing = "library"} each value is
#'   the library's export's bits for its window.
#' @param stream a stream from \code{duostat_stream()}.
#' @param x,y the new rows: numeric vectors of the same length (one value
#'   each for one row). \code{NA} and \code{NaN} are missing.
#'
#' @return \code{duostat_stream()}: a stream, of class
#'   \code{"duostat_stream"}. \code{push()}: for one output a numeric vector
#'   of a value per new row; for several a data frame with a column per
#'   output and a row per new row (whatever the number of rows, so that the
#'   shape of a result does not depend on it). \code{stream_rows()}: the
#'   rows pushed since the stream was made or reset. \code{reset()}: the
#'   stream, invisibly. \code{copy_stream()}: a new stream.
#'
#' @seealso \code{\link{rolling}} for whole series.
#' @examples
#' x <- c(1, 2, 3, 4, 5, 6, 7, 8)
#' y <- c(1, 3, 2, 5, 4, 6, 8, 7)
#' s <- duostat_stream(4, measure = "kendall")
#' for (i in seq_along(x)) print(push(s, x[i], y[i]))
#' s
#'
#' # Row by row or in chunks, the values of rolling() over the whole series.
#' s <- duostat_stream(4)
#' identical(c(push(s, x[1:5], y[1:5]), push(s, x[6:8], y[6:8])), rolling(x, y, 4))
#'
#' # A stream survives saveRDS() and readRDS().
#' file <- tempfile(fileext = ".rds")
#' s <- duostat_stream(4, output = c("coefficient", "significance"))
#' push(s, x[1:5], y[1:5])
#' saveRDS(s, file)
#' push(readRDS(file), x[6:8], y[6:8])
#' unlink(file)
#' @export
duostat_stream <- function(period, measure = "pearson", output = "coefficient", min_periods = period,
                           missing = "propagate", rules = "statistic") {
    made <- .Call(C_stream_create, measure, period, output, min_periods, missing, rules)
    structure(list(holder = made[[1]], outputs = made[[2]], measure = tolower(measure), period = period,
                   min_periods = min_periods, missing = missing, rules = rules),
              class = "duostat_stream")
}

#' @rdname duostat_stream
#' @export
push <- function(stream, x, y) .Call(C_stream_push, stream, x, y)

#' @rdname duostat_stream
#' @export
reset <- function(stream) {
    .Call(C_stream_reset, stream)
    invisible(stream)
}

#' @rdname duostat_stream
#' @export
stream_rows <- function(stream) .Call(C_stream_rows, stream)

#' @rdname duostat_stream
#' @export
copy_stream <- function(stream) {
    holder <- .Call(C_stream_copy, stream)
    stream$holder <- holder
    stream
}

#' @export
print.duostat_stream <- function(x, ...) {
    cat(sprintf("duostat stream: %s, period %s, min_periods %s, missing \"%s\", rules \"%s\"\n", x$measure,
                format(x$period), format(x$min_periods), x$missing, x$rules))
    cat(sprintf("  outputs: %s\n", paste(x$outputs, collapse = ", ")))
    cat(sprintf("  rows pushed: %s\n", format(stream_rows(x), scientific = FALSE)))
    invisible(x)
}
