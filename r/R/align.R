# Two series paired by time, and the warning of a window without spread.

# True for a series that carries its times: a ts, zoo or xts series.
timed_series <- function(s) inherits(s, "zoo") || stats::is.ts(s)

# x and y paired by time when both carry times, as merge() pairs them: the
# union of their times in order, a time on one side only being a missing
# value (NA) on the other. Returns list(x, y) of the aligned series, x in
# its own class on the union of the times (a zoo or xts x stays one; a ts x
# against a ts y is the ts.union() window), y in x's form. Series without
# times (and a timed series against one without) are left as they are, to
# be paired by position. A time that a zoo or xts series holds twice is an
# error that names it.
align_series <- function(x, y) {
    if (!timed_series(x) || !timed_series(y)) {
        return(list(x = x, y = y))
    }
    x_columns <- NCOL(x)
    y_columns <- NCOL(y)
    if (!inherits(x, "zoo") && !inherits(y, "zoo")) {
        # Regular series: ts.union() puts both on the union of their times
        # (it refuses series of different frequencies).
        both <- stats::ts.union(x, y, dframe = FALSE)
        part <- function(columns, names) {
            if (length(columns) == 1) return(both[, columns])
            values <- both[, columns]
            colnames(values) <- names
            values
        }
        aligned <- list(part(seq_len(x_columns), colnames(x)), part(x_columns + seq_len(y_columns), colnames(y)))
        return(list(x = aligned[[1]], y = aligned[[2]]))
    }
    if (!requireNamespace("zoo", quietly = TRUE)) {
        stop("aligning zoo or xts series by time needs the package zoo", call. = FALSE)
    }
    zx <- zoo::as.zoo(x)
    zy <- zoo::as.zoo(y)
    for (side in list(list(zx, "x"), list(zy, "y"))) {
        times <- zoo::index(side[[1]])
        repeated <- anyDuplicated(times)
        if (repeated > 0) {
            stop(sprintf("%s has the time %s more than once; its times must be distinct to be aligned with the other series'",
                         side[[2]], format(times[repeated])), call. = FALSE)
        }
    }
    both <- merge(zx, zy, all = TRUE)
    times <- zoo::index(both)
    values <- zoo::coredata(both)
    x_values <- values[, seq_len(x_columns), drop = x_columns == 1]
    y_values <- values[, x_columns + seq_len(y_columns), drop = y_columns == 1]
    if (x_columns > 1) colnames(x_values) <- colnames(x)
    if (y_columns > 1) colnames(y_values) <- colnames(y)
    list(x = in_class_of(x, x_values, times), y = in_class_of(x, y_values, times))
}

# `values` on `times` in the class of the series `like`: an xts or zoo
# series, or for a ts a ts when the times are regular at its frequency
# (else a zoo series).
in_class_of <- function(like, values, times) {
    if (inherits(like, "xts") && requireNamespace("xts", quietly = TRUE)) {
        return(xts::xts(values, order.by = times, tzone = xts::tzone(like)))
    }
    series <- zoo::zoo(values, order.by = times)
    if (stats::is.ts(like) && !inherits(like, "zoo")) {
        regular <- stats::as.ts(series)
        if (NROW(regular) == NROW(series) && stats::frequency(regular) == stats::frequency(like)) {
            return(regular)
        }
    }
    series
}

# The doubles of a series as the native code reads them by position.
series_values <- function(s) {
    if (inherits(s, "zoo")) s <- zoo::coredata(s)
    if (stats::is.ts(s)) s <- unclass(s)
    s
}

# True when x or y takes a single value among the pairs a window computes
# on: its complete pairs under "omit"; under the other policies all its
# pairs, which must then be complete (a missing value, not a lack of
# spread, makes such a window NaN).
without_spread <- function(x, y, missing) {
    complete <- !(is.na(x) | is.na(y))
    if (!(is.character(missing) && tolower(missing) == "omit") && !all(complete)) return(FALSE)
    if (!any(complete)) return(FALSE)
    x <- x[complete]
    y <- y[complete]
    all(x == x[1]) || all(y == y[1])
}

# True when a rolling window whose value (among `values`, one per row) is
# NaN has no spread, as without_spread() judges it. In time order the window
# at row i holds the `period` rows up to it; in the host's order
# (newest_first) the rows from it on.
rolling_without_spread <- function(values, x, y, period, missing, newest_first) {
    omit <- is.character(missing) && length(missing) == 1 && tolower(missing) == "omit"
    .Call(C_spreadless, values, x, y, period, omit, newest_first)
}

# The warning that cor() gives for a series without spread, once per call.
warn_no_spread <- function() warning("the standard deviation is zero", call. = FALSE)

# True for the rules "statistic" as the engine finds the name (any case,
# '_' and '-' ignored): the rules under which a window without spread gives
# NaN and a warning.
statistic_rules <- function(rules) {
    is.character(rules) && length(rules) == 1 && !is.na(rules) && tolower(gsub("[_-]", "", rules)) == "statistic"
}
