#' Rolling correlation over every pair of columns
#'
#' The rolling values of one measure for every pair of the columns of
#' \code{x}, or for every column of \code{x} against every column of
#' \code{y}: a rolling \code{stats::cor(x)} (or \code{cor(x, y)}), from one
#' run of the engine over all the pairs. The value of columns a and b at row
#' i is bit for bit \code{rolling(x[, a], x[, b], period, method, ...)[i]},
#' \code{NA} and \code{NaN} included; over \code{x} alone each pair of
#' columns is computed once and fills both of its cells.
#'
#' The windows, \code{min_periods}, \code{missing} and \code{newest_first}
#' are those of \code{\link{rolling}}. With \code{missing = "raise"} the
#' error names the first missing value by row, in any column that a pair
#' reads.
#'
#' @param x a numeric (or logical) matrix, a data frame of numeric columns,
#'   or a multi-column ts, zoo or xts series; a vector is one column.
#' @param period the number of rows per window, 2 or more.
#' @param method \code{"pearson"}, \code{"kendall"} or \code{"spearman"}.
#' @param y \code{NULL} (the default) for the pairs of the columns of
#'   \code{x}, or series of as many rows as \code{x} (a vector, a matrix, a
#'   data frame, taken by position; or a ts, zoo or xts series against such
#'   an \code{x}, paired by time as in \code{\link{rolling}}) for each
#'   column of \code{x} against each of \code{y}'s.
#' @param output one of the measure's outputs, by name or number (see
#'   \code{\link{duostat_outputs}}).
#' @param min_periods,missing,newest_first,rules,mode as for \code{\link{rolling}}.
#' @param format \code{"array"} (the default) or \code{"long"}.
#' @param threads the number of threads: a whole number from 1 on, or 0 or
#'   \code{NULL} for the engine's default (see \code{\link{duostat_threads}});
#'   by default the option \code{duostat.threads}. The result does not
#'   depend on it.
#'
#' @return For \code{format = "array"}, an array of dimensions
#'   \code{c(nrow(x), ncol(x), ncol(y))} (\code{ncol(x)} twice without
#'   \code{y}): \code{result[i, , ]} is the matrix that \code{cor()} would
#'   give for the window ending at row i. Its dimnames are the times (or the
#'   row names) and the column names, as \code{cor()} gives them; a ts, zoo or xts \code{x} also gives
#'   its times themselves in the attribute \code{"index"} (\code{time(x)} or
#'   \code{zoo::index(x)}). For \code{format = "long"}, a data frame with one
#'   row per cell of that array, the cells of a pair of columns together in
#'   time order: \code{index} (the times, of the class of \code{time(x)} or
#'   \code{zoo::index(x)}, else the row numbers), \code{x} and \code{y} (the
#'   two columns' names; \code{"x1"}, \code{"x2"}, ... for columns without
#'   names) and \code{value}.
#'
#' @seealso \code{\link{rolling}} for one pair, \code{\link{cor_matrix}} for
#'   the whole columns.
#' @examples
#' m <- cbind(a = c(1, 2, 3, 4, 5, 6, 7, 8),
#'            b = c(1, 3, 2, 5, 4, 6, 8, 7),
#'            c = c(8, 6, 7, 3, 5, 4, 1, 2))
#' r <- rolling_cor(m, 4)
#' dim(r)
#' r[8, , ]
#' identical(r[, "a", "c"], rolling(m[, "a"], m[, "c"], 4))
#'
#' # Each column against another series, and the long form.
#' rolling_cor(m, 4, "kendall", y = c(2, 1, 4, 3, 6, 5, 8, 7))[, , 1]
#' head(rolling_cor(m, 4, format = "long"), 10)
#'
#' # A time series keeps its times.
#' stocks <- window(EuStockMarkets, end = time(EuStockMarkets)[60])
#' tau <- rolling_cor(stocks, 20, "kendall")
#' attr(tau, "index")[60]
#' tau[60, , ]
#' @export
rolling_cor <- function(x, period, method = "pearson", y = NULL, output = "coefficient", min_periods = period,
                        missing = "propagate", newest_first = FALSE, format = c("array", "long"),
                        threads = getOption("duostat.threads"), rules = "statistic",
                        mode = "library") {
    threads <- option_threads(threads, missing(threads))
    format <- match.arg(format)
    if (!is.null(y)) {
        pair <- align_series(x, y)
        x <- pair$x
        y <- pair$y
    }
    index <- series_index(x)
    xs <- column_matrix(x, "x")
    ys <- if (is.null(y)) NULL else column_matrix(y, "y")
    values <- .Call(C_rolling_pairs, method, xs, ys, period, output, min_periods, missing, newest_first, threads,
                    rules, mode)
    if (statistic_rules(rules) && any(is.nan(values))) {
        others <- if (is.null(ys)) xs else ys
        spreadless <- FALSE
        for (b in seq_len(ncol(others))) {
            for (a in seq_len(ncol(xs))) {
                spreadless <- rolling_without_spread(values[, a, b], xs[, a], others[, b], period, missing,
                                                     newest_first)
                if (spreadless) break
            }
            if (spreadless) break
        }
        if (spreadless) warn_no_spread()
    }
    x_names <- column_names(xs, "x")
    y_names <- if (is.null(ys)) x_names else column_names(ys, "y")
    if (format == "long") {
        rows <- nrow(xs)
        cells <- length(x_names) * length(y_names)
        times <- if (is.null(index)) seq_len(rows) else index
        return(data.frame(index = rep(times, times = cells),
                          x = rep(rep(x_names, each = rows), times = length(y_names)),
                          y = rep(y_names, each = rows * length(x_names)),
                          value = as.vector(values), stringsAsFactors = FALSE))
    }
    labels <- if (is.null(index)) rownames(xs) else as.character(index)
    dimnames(values) <- list(labels, colnames(xs), if (is.null(ys)) colnames(xs) else colnames(ys))
    if (!is.null(index)) attr(values, "index") <- index
    values
}

# The times of a ts, zoo or xts series (NULL for anything else): time(x) as
# numbers, or the zoo index as it is.
series_index <- function(x) {
    if (inherits(x, "zoo") && requireNamespace("zoo", quietly = TRUE)) {
        return(zoo::index(x))
    }
    if (stats::is.ts(x)) {
        return(as.numeric(stats::time(x)))
    }
    NULL
}

# x as a double matrix of its columns: a data frame's numeric columns, a
# matrix, a ts, zoo or xts series of one or more columns, or a vector as
# one column.
column_matrix <- function(x, name) {
    if (is.data.frame(x)) {
        usable <- vapply(x, function(column) is.numeric(column) || is.logical(column), logical(1))
        if (!all(usable)) {
            stop(sprintf("%s must have numeric columns only; column \"%s\" is %s", name, names(x)[!usable][1],
                         class(x[[which(!usable)[1]]])[1]), call. = FALSE)
        }
        x <- as.matrix(x)
    } else if (inherits(x, "zoo") || stats::is.ts(x)) {
        names <- colnames(x)
        x <- unclass(x)
        x <- if (is.matrix(x)) matrix(as.vector(x), nrow(x), ncol(x), dimnames = list(NULL, names))
             else matrix(as.vector(x), ncol = 1)
    } else if (is.null(dim(x)) && (is.numeric(x) || is.logical(x)) && !is.object(x)) {
        x <- matrix(x, ncol = 1)
    }
    if (!is.matrix(x) || !(is.numeric(x) || is.logical(x)) || is.object(x)) {
        stop(sprintf("%s must be a numeric matrix, a data frame of numeric columns or a ts, zoo or xts series",
                     name), call. = FALSE)
    }
    if (!is.double(x)) storage.mode(x) <- "double"
    x
}

# The names of a matrix's columns, or "x1", "x2", ... without them (each
# row of the long form names its two columns).
column_names <- function(m, name) {
    names <- colnames(m)
    if (is.null(names)) names <- if (ncol(m) == 1) name else paste0(name, seq_len(ncol(m)))
    names
}
