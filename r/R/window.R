#' One window of two series
#'
#' Pearson's product-moment correlation r, Kendall's rank correlation tau-b
#' or Spearman's rank correlation rs (with the tie correction) of one window
#' of \code{x} and \code{y}, or another of the measure's outputs, under the
#' statistic rules by default (see \code{rules}); with \code{rules =
#' "library"} and \code{missing = "library"}, bit for bit what the duostat
#' library's export gives for that window.
#'
#' The window holds \code{min(period, length(x) - shift)} pairs. A forward
#' series (\code{x_forward = TRUE}, the default) is read from element
#' \code{shift + 1} on; a backward one from element \code{length(x) - shift}
#' down, so that its last element comes first. Each series has its own
#' direction, and pair k joins element k of both windows.
#'
#' @param x,y numeric vectors of the same length (integers and logicals are
#'   taken as doubles; a one-column matrix is taken by position), or two ts,
#'   zoo or xts series, which are paired by time first (see
#'   \code{\link{rolling}}). \code{NA} and \code{NaN} are missing values.
#' @param period the number of pairs in the window, 2 or more; \code{NULL}
#'   (the default) takes every pair after \code{shift}.
#' @param shift how many elements to skip at each series' reference end (its
#'   start when read forward, its end when read backward), 0 or more.
#' @param x_forward,y_forward \code{TRUE} reads that series forward from its
#'   start, \code{FALSE} backward from its end.
#' @param output the statistic to return, by name or number (see
#'   \code{\link{duostat_outputs}}): the snake_case names
#'   (\code{"fisher_z"}) or the library's (\code{"FisherZ"}), in any case.
#' @param missing what a window with a missing value gives:
#'   \code{"propagate"} (\code{NaN}), \code{"omit"} (the value on the window's
#'   complete pairs), \code{"raise"} (an error naming the first missing
#'   value) or \code{"library"} (the library's value with the NaN passed to
#'   it, counted by the measure's own rule).
#' @param rules \code{"statistic"} (the default): the statistic as data users
#'   mean it. A window in which x or y takes a single value gives \code{NaN}
#'   for every output, with the warning "the standard deviation is zero" (as
#'   \code{stats::cor()} warns), and Pearson's outputs do not change when a
#'   series is multiplied by a power of two, nor overflow (such windows are
#'   computed scaled by powers of two); every other window has the export's
#'   bits. \code{"library"}: the export's bits for every window (a constant
#'   series then gives Pearson's r = 0, for instance).
#'
#' @section Outputs:
#' \describe{
#'   \item{all three}{\code{coefficient} (0), \code{fisher_z} (1, the Fisher
#'     transform of the coefficient), \code{significance} (2, the two-sided
#'     probability under no association: Student's t with n - 2 degrees of
#'     freedom for r and rs, the normal score of tau without the tie
#'     correction for Kendall).}
#'   \item{kendall}{\code{normal_score} (3, the normal score of tau), and the
#'     engine's statistics \code{tie_corrected_z} (100, Kendall's S over its
#'     standard deviation with the tie-corrected variance, as
#'     \code{cor.test()} uses it), \code{tie_corrected_significance} (101, its
#'     two-sided normal probability), \code{exact_significance} (102, the
#'     exact two-sided permutation probability for fewer than 50 pairs
#'     without ties; \code{NaN} otherwise) and \code{p_value} (103, the
#'     p-value a user reads, the one \code{\link{cor_test}} gives by default:
#'     \code{exact_significance} where it exists, else
#'     \code{tie_corrected_significance}). The library's
#'     \code{significance} of Kendall's tau is the normal score without the
#'     tie correction.}
#'   \item{spearman}{\code{squared_rank_diff_sum} (3, the sum D of squared rank
#'     differences), \code{expected_squared_rank_diff_sum} (4, its expected
#'     value) and \code{squared_rank_diff_z} (5, its z score).}
#' }
#'
#' @return One number: \code{NaN} when, with \code{missing = "propagate"},
#'   the window holds a missing value, when x or y has no spread (under the
#'   statistic rules; under the library's, where the library's arithmetic
#'   gives NaN, as for Kendall's tau), and where a value is infinite.
#'   An error (\code{stop()}) for series of different lengths or types other
#'   than numbers, a window of fewer than 2 pairs (or complete pairs, with
#'   \code{missing = "omit"}), a period below 2, an output that the measure
#'   does not have, and a missing value with \code{missing = "raise"}.
#'
#' @seealso \code{\link{rolling}} for every trailing window of a series,
#'   \code{\link{cor_matrix}} for the columns of a matrix,
#'   \code{\link{cor_test}} for a test that prints like \code{cor.test()}.
#'
#' @examples
#' x <- c(1, 2, 3, 4, 5, 6)
#' y <- c(1, 3, 2, 5, 4, 6)
#' pearson(x, y)
#' kendall(x, y)
#' kendall(x, y, output = "significance")
#' spearman(x, y, output = "SquaredRankDiffSum")
#'
#' # The last four values of each series, and x's read from its end.
#' pearson(x, y, period = 4, x_forward = FALSE, y_forward = FALSE)
#' spearman(x, y, x_forward = FALSE)
#'
#' # Missing values.
#' y[2] <- NA
#' pearson(x, y)
#' pearson(x, y, missing = "omit")
#' try(pearson(x, y, missing = "raise"))
#' @export
pearson <- function(x, y, period = NULL, shift = 0, x_forward = TRUE, y_forward = TRUE, output = "coefficient",
                    missing = "propagate", rules = "statistic") {
    window_value("pearson", x, y, period, shift, x_forward, y_forward, output, missing, rules)
}

#' @rdname pearson
#' @export
kendall <- function(x, y, period = NULL, shift = 0, x_forward = TRUE, y_forward = TRUE, output = "coefficient",
                    missing = "propagate", rules = "statistic") {
    window_value("kendall", x, y, period, shift, x_forward, y_forward, output, missing, rules)
}

#' @rdname pearson
#' @export
spearman <- function(x, y, period = NULL, shift = 0, x_forward = TRUE, y_forward = TRUE, output = "coefficient",
                     missing = "propagate", rules = "statistic") {
    window_value("spearman", x, y, period, shift, x_forward, y_forward, output, missing, rules)
}

# One window of x and y paired by time (when both carry times), with the
# warning of a window without spread under the statistic rules.
window_value <- function(measure, x, y, period, shift, x_forward, y_forward, output, missing, rules) {
    pair <- align_series(x, y)
    x <- series_values(pair$x)
    y <- series_values(pair$y)
    value <- .Call(C_window, measure, x, y, period, shift, x_forward, y_forward, output, missing, rules)
    if (is.nan(value) && statistic_rules(rules)) {
        # The window's cells, as the native call read them.
        length <- length(x)
        pairs <- min(if (is.null(period)) length else period, length - shift)
        cells <- function(forward) if (forward) shift + seq_len(pairs) else length - shift - seq_len(pairs) + 1
        if (without_spread(as.double(x)[cells(x_forward)], as.double(y)[cells(y_forward)], missing)) warn_no_spread()
    }
    value
}

#' The outputs of a measure
#'
#' The names and numbers that \code{output} accepts for a measure: the
#' library's outputs (0 and up) and, for Kendall, the engine's own
#' statistics (100 to 103). \code{output} also takes the library's names
#' (\code{"FisherZ"}, \code{"NormalScore"}, ...) and any case; names are
#' compared lowercased without \code{_} and \code{-}.
#'
#' @param measure \code{"pearson"}, \code{"kendall"} or \code{"spearman"}.
#' @return A named integer vector: name = output number.
#' @examples
#' duostat_outputs("spearman")
#' @export
duostat_outputs <- function(measure) {
    .Call(C_outputs, measure)
}
