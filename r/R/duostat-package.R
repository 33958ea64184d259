#' duostat: Pearson, Kendall and Spearman correlation of two series
#'
#' The duostat library's three measures with R's idioms, the same bits on
#' every platform. Every function computes the statistic data users mean
#' (\code{rules = "statistic"}, the default): a window in which x or y takes
#' a single value gives \code{NaN} with the warning "the standard deviation
#' is zero", once per call, as \code{stats::cor()} warns, and Pearson's r
#' does not depend on the series' scale; every other window has the
#' library's bits. \code{rules = "library"} with \code{missing = "library"}
#' gives the library's export's bits for every window.
#'
#' \describe{
#'   \item{\code{\link{pearson}}, \code{\link{kendall}}, \code{\link{spearman}}}{one
#'     window of two series, with the library's arguments (\code{period},
#'     \code{shift}, the directions) and any of the measure's outputs.}
#'   \item{\code{\link{rolling}}}{one measure over every trailing window of two
#'     series in time order, as a vector (or a ts, zoo or xts series) of the
#'     input's length.}
#'   \item{\code{\link{rolling_cor}}}{one measure over every trailing window
#'     of every pair of a matrix's columns: a rolling \code{stats::cor()}, as
#'     an array [time, column, column] or a long data frame.}
#'   \item{\code{\link{cor_matrix}}}{the matrix of a measure over a matrix's
#'     columns, shaped like \code{stats::cor()}.}
#'   \item{\code{\link{cor_test}}}{\code{stats::cor.test()}'s test, field for
#'     field, for every method and argument, with its formula interface.}
#'   \item{\code{\link{cor_test_matrix}}}{the tests of every pair of a
#'     matrix's columns: r, n, p-values, their Holm and Benjamini-Hochberg
#'     adjustments, Pearson's confidence intervals.}
#' }
#'
#' @section Conventions:
#' Series run oldest first: a rolling value stands at the row where its
#' window ends. \code{newest_first = TRUE} reads them the way a trading host
#' hands them over (element 1 the newest bar). A rolling window with fewer
#' than \code{min_periods} usable pairs (default: \code{period}, as in
#' pandas) gives \code{NA}: in a result, \code{NA} means too few values.
#' \code{NA} and \code{NaN} in the data are both missing values;
#' \code{missing} says what happens to a window that holds one:
#' \code{"propagate"} (the default) gives \code{NaN}, \code{"omit"} computes
#' on the window's complete pairs, \code{"raise"} stops with an error naming
#' the first missing value, and \code{"library"} passes it on to the library
#' as a NaN, which each measure counts by its own rule. \code{NaN} in a
#' result is also the value of a window without spread. \code{cor_test()}
#' uses the complete pairs, as \code{cor.test()} does. Two ts, zoo or xts
#' series are paired by time, on the union of their times as \code{merge()}
#' pairs them; plain vectors by position. \code{output = "all"} is every
#' output of the measure, the library's and then the engine's statistics,
#' in the engine table's order and with its keys.
#'
#' @section Threads:
#' The whole-series work (\code{rolling}, \code{rolling_cor},
#' \code{cor_matrix}) runs on the engine's threads; the result does not
#' depend on their number. A call's \code{threads} argument defaults to the
#' option \code{duostat.threads} (a whole number from 1 on), and without it
#' to the engine's default: the processors the R process may run on (its
#' affinity mask and cgroup CPU quota), capped by the environment variable
#' \code{DUOSTAT_THREADS}. \code{\link{duostat_threads}} says how many a
#' call uses.
#'
#' @examples
#' x <- c(1, 2, 3, 4, 5, 6, 7, 8)
#' y <- c(1, 3, 2, 5, 4, 6, 8, 7)
#' kendall(x, y)
#' rolling(x, y, 4, "spearman")
#'
#' # A rolling Kendall's tau of two stock indices, and the matrix of all four.
#' dax_smi <- rolling(EuStockMarkets[, "DAX"], EuStockMarkets[, "SMI"], 250, "kendall")
#' summary(dax_smi)
#' cor_matrix(EuStockMarkets, "kendall")
#' cor_test(x, y, method = "kendall")
#'
#' @keywords internal
#' @useDynLib duostat, .registration = TRUE, .fixes = "C_"
"_PACKAGE"
