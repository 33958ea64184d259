#' One measure over every trailing window of two series
#'
#' The value of \code{measure} for the window of the \code{period} rows up
#' to and including each row, for every row of \code{x} and \code{y} in
#' time order (oldest first), under the statistic rules by default (see
#' \code{rules}; with \code{rules = "library"} and \code{missing =
#' "library"} each value is bit for bit what the library's export gives for
#' that window).
#'
#' Two ts, zoo or xts series are paired by time, as \code{merge()} pairs
#' them: the result is on the union of their times, in order, and a time on
#' one side only is a missing value on the other; a zoo or xts series that
#' holds a time twice is an error naming it. The result keeps x's class (a
#' ts x against a zoo y gives a ts when the union of times is regular at
#' x's frequency, else a zoo series). Series without times (and a timed
#' series against one without) are paired by position and must have the
#' same length.
#'
#' At the start of the series the windows are shorter than \code{period};
#' a window gives a value when it holds at least \code{min_periods} usable
#' pairs (and at least 2), and \code{NA} otherwise. Windows of 2 to 5 pairs
#' are computed as the library computes them inside a longer array. With
#' \code{newest_first = TRUE} the series are in a trading host's order
#' instead: element 1 is the newest bar and the window at element i holds
#' elements i, i + 1, ..., i + period - 1; the results are in the same order.
#'
#' @param x,y numeric series: vectors of the same length, or ts, zoo or
#'   xts series (paired by time). \code{NA} and \code{NaN} are missing.
#' @param period the number of rows per window, 2 or more; a number beyond
#'   \code{.Machine$integer.max} is taken as that (no window holds more).
#' @param measure \code{"pearson"}, \code{"kendall"} or \code{"spearman"}.
#' @param output one of the measure's outputs by name or number (see
#'   \code{\link{duostat_outputs}}), or \code{"all"} for every output of
#'   the measure from one pass: the library's and then the engine's
#'   statistics, in the engine table's order, named by the table's keys
#'   (Kendall: \code{coefficient}, \code{fisher_z}, \code{significance},
#'   \code{normal_score}, \code{tie_corrected_z},
#'   \code{tie_corrected_significance}, \code{exact_significance},
#'   \code{p_value}).
#' @param min_periods the fewest usable pairs that give a value, 1 to
#'   \code{period}; a window needs 2 in any case.
#' @param missing \code{"propagate"} (a window holding a missing value gives
#'   \code{NaN}), \code{"omit"} (each window on its complete pairs;
#'   \code{min_periods} then counts complete pairs), \code{"raise"} (an
#'   error naming the first missing value) or \code{"library"} (NaN passed
#'   to the library, which counts it by the measure's own rule).
#' @param newest_first \code{TRUE} for series whose first element is the
#'   newest (a trading host's order).
#' @param mode \code{"library"} (every window computed afresh, the
#'   library's bits) or \code{"running"} (Pearson alone: the window's sums
#'   kept exactly as it slides, r within one unit in the last place of the
#'   window's exact coefficient, each row costing the same at any period).
#' @param threads the number of threads: a whole number from 1 on, or 0 or
#'   \code{NULL} for the engine's default (see \code{\link{duostat_threads}});
#'   by default the option \code{duostat.threads}. The result does not
#'   depend on it.
#' @param rules \code{"statistic"} (the default) or \code{"library"}, as for
#'   \code{\link{pearson}}: under the statistic rules a window in which x or
#'   y takes a single value gives \code{NaN} (with the warning "the standard
#'   deviation is zero", once per call) and Pearson's r does not depend on
#'   the series' scale.
#'
#' @return A numeric vector of \code{length(x)} values in the order of the
#'   rows, or for \code{output = "all"} a data frame with a column per
#'   output. A ts, zoo or xts \code{x} gives a series of the same class on
#'   the same times (with a column per output for \code{"all"}).
#'
#' @seealso \code{\link{pearson}} for one window.
#' @examples
#' x <- c(1, 2, 3, 4, 5, 6, 7, 8)
#' y <- c(1, 3, 2, 5, 4, 6, 8, 7)
#' rolling(x, y, 4)
#' rolling(x, y, 4, measure = "kendall", min_periods = 2)
#' rolling(x, y, 4, measure = "spearman", output = "all")
#'
#' # Each value is the window that ends at its row.
#' all.equal(rolling(x, y, 4)[6], pearson(x[3:6], y[3:6]))
#'
#' # A trading host's order: the newest bar first.
#' rolling(rev(x), rev(y), 4, newest_first = TRUE)
#'
#' # Time series come back as time series.
#' rolling(ts(x, start = 2001), ts(y, start = 2001), 4)
#' @export
rolling <- function(x, y, period, measure = "pearson", output = "coefficient", min_periods = period,
                    missing = "propagate", newest_first = FALSE, threads = getOption("duostat.threads"),
                    rules = "statistic", mode = "library") {
    threads <- option_threads(threads, missing(threads))
    pair <- align_series(x, y)
    xs <- series_values(pair$x)
    ys <- series_values(pair$y)
    values <- .Call(C_rolling, measure, xs, ys, period, output, min_periods, missing, newest_first, threads, rules, mode)
    if (statistic_rules(rules) && rolling_without_spread(values, xs, ys, period, missing, newest_first)) {
        warn_no_spread()
    }
    shaped_like(values, pair$x)
}

# The rolling values (a vector, or a matrix with a column per output) in the
# form of the series x: a ts, zoo or xts series on x's times when x is one
# (and its package is installed), else the vector itself or a data frame.
shaped_like <- function(values, x) {
    if (inherits(x, "xts") && requireNamespace("xts", quietly = TRUE)) {
        return(xts::xts(values, order.by = zoo::index(x), tzone = xts::tzone(x)))
    }
    if (inherits(x, "zoo") && requireNamespace("zoo", quietly = TRUE)) {
        frequency <- if (inherits(x, "zooreg")) stats::frequency(x) else NULL
        return(zoo::zoo(values, order.by = zoo::index(x), frequency = frequency))
    }
    if (stats::is.ts(x)) {
        times <- stats::tsp(x)
        return(stats::ts(values, start = times[1], frequency = times[3]))
    }
    if (is.matrix(values)) {
        return(as.data.frame(values))
    }
    values
}
