#' duostat: Pearson, Kendall and Spearman correlation of two series
#'
#' The duostat library's three measures with R's idioms and the library's
#' bits: every value is what the library's export gives for that window, the
#' same on every platform.
#'
#' \describe{
#'   \item{\code{\link{pearson}}, \code{\link{kendall}}, \code{\link{spearman}}}{one
#'     window of two series, with the library's arguments (\code{period},
#'     \code{shift}, the directions) and any of the measure's outputs.}
#'   \item{\code{\link{rolling}}}{one measure over every trailing window of two
#'     series in time order, as a vector (or a ts, zoo or xts series) of the
#'     input's length.}
#'   \item{\code{\link{cor_matrix}}}{the matrix of a measure over a matrix's
#'     columns, shaped like \code{stats::cor()}.}
#'   \item{\code{\link{cor_test}}}{a test of association that prints like
#'     \code{stats::cor.test()}, with Kendall's tie-corrected and exact
#'     p-values.}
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
#' result is also what the library's arithmetic gives where a value is
#' undefined (Kendall's tau of a series without spread, for instance).
#'
#' The whole-series work runs on the engine's threads (\code{threads = NULL}:
#' every core); the result does not depend on their number.
#'
#' @keywords internal
#' @useDynLib duostat, .registration = TRUE, .fixes = "C_"
"_PACKAGE"
