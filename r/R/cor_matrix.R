#' The correlation matrix of a matrix's columns
#'
#' A measure for every pair of columns of \code{x}, or of each column of
#' \code{x} against each of \code{y}'s, shaped like \code{stats::cor(x)}
#' and \code{stats::cor(x, y)}: a matrix with the columns' names, each value
#' the engine's value for the two whole columns under the statistic rules
#' (with \code{rules = "library"}, bit for bit the library's export).
#'
#' Kendall's tau costs O(n log n) per pair of columns of n rows, where
#' \code{stats::cor(method = "kendall")} counts every pair of rows, O(n^2);
#' the pairs of columns are spread over the engine's threads.
#'
#' @param x a numeric (or logical) matrix, or a data frame of numeric
#'   columns, as \code{stats::cor()} takes it.
#' @param y \code{NULL} (the default) for the pairs of \code{x}'s columns,
#'   or a matrix, data frame or vector of as many rows for the cross matrix.
#'   (A measure's name in its place is taken as \code{method}.)
#' @param method \code{"pearson"}, \code{"kendall"} or \code{"spearman"},
#'   matched partially as \code{stats::cor()} matches it.
#' @param use how missing values (\code{NA}, \code{NaN}) are handled, as in
#'   \code{stats::cor()}: \code{"everything"} (the default: a pair of
#'   columns with a missing value gives \code{NaN}, where \code{stats::cor()}
#'   gives \code{NA}), \code{"all.obs"} (a missing value is an
#'   error), \code{"complete.obs"} (only the rows without any missing value;
#'   an error when there is none), \code{"na.or.complete"} (the same, but
#'   \code{NA} when there is none) or \code{"pairwise.complete.obs"} (each
#'   pair of columns on the rows where both are present). Abbreviations are
#'   accepted.
#' @param output one of the measure's outputs, by name or number (see
#'   \code{\link{duostat_outputs}}).
#' @param threads the number of threads: a whole number from 1 on, or 0 or
#'   \code{NULL} for the engine's default (see \code{\link{duostat_threads}});
#'   by default the option \code{duostat.threads}. The result does not
#'   depend on it.
#' @param rules \code{"statistic"} (the default) or \code{"library"}, as for
#'   \code{\link{pearson}}.
#'
#' @return A \code{ncol(x)} by \code{ncol(x)} (or \code{ncol(y)}) matrix with
#'   the column names of \code{x} (and \code{y}). A pair with fewer than 2
#'   usable rows gives \code{NA}, a pair holding a missing value under
#'   \code{use = "everything"} \code{NaN}. Under the statistic rules a column
#'   without spread gives \code{NaN} in its row and column, diagonal
#'   included, with the warning "the standard deviation is zero" once per
#'   call (\code{stats::cor()} gives \code{NA} there), and the diagonal of a
#'   column with spread is exactly what r = 1 gives (the coefficient 1, its
#'   p-values 0). Under the library's rules the diagonal is the library's
#'   value for a column against itself (1 up to rounding).
#'
#' @seealso \code{\link[stats]{cor}}, \code{\link{cor_test_matrix}},
#'   \code{\link{rolling}}.
#' @examples
#' m <- cbind(a = c(1, 2, 3, 4, 5, 6), b = c(1, 3, 2, 5, 4, 6), c = c(6, 4, 5, 1, 3, 2))
#' cor_matrix(m)
#' cor_matrix(m, "kendall")
#' all.equal(cor_matrix(m, "spearman"), cor(m, method = "spearman"))
#'
#' m[2, "b"] <- NA
#' cor_matrix(m, use = "pairwise.complete.obs")
#' cor_matrix(as.data.frame(m), method = "kendall", use = "complete.obs", output = "p_value")
#'
#' # The cross matrix, as cor(x, y).
#' cor_matrix(m[, 1:2], m[, 3], method = "spearman")
#' @export
cor_matrix <- function(x, y = NULL, method = c("pearson", "kendall", "spearman"), use = "everything",
                       output = "coefficient", threads = getOption("duostat.threads"), rules = "statistic") {
    threads <- option_threads(threads, missing(threads))
    # The measure named second, as cor_matrix(m, "kendall") has always read.
    if (is.character(y) && length(y) == 1 && missing(method)) {
        method <- y
        y <- NULL
    }
    method <- match.arg(method)
    if (is.null(y) && is.null(dim(x)) && !is.data.frame(x)) {
        stop("x must be a numeric matrix or a data frame of numeric columns (or a vector, with y)")
    }
    xs <- numeric_matrix(x, "x")
    ys <- if (is.null(y)) NULL else numeric_matrix(y, "y")
    if (!is.null(ys) && nrow(ys) != nrow(xs)) {
        stop(sprintf("x and y must have as many rows, not %d and %d", nrow(xs), nrow(ys)))
    }
    uses <- c("everything", "all.obs", "complete.obs", "na.or.complete", "pairwise.complete.obs")
    chosen <- if (is.character(use) && length(use) == 1) pmatch(use, uses) else NA
    if (is.na(chosen)) {
        stop(sprintf("use must be one of %s", paste0("\"", uses, "\"", collapse = ", ")))
    }
    missing <- "propagate"
    if (uses[chosen] == "all.obs") {
        missing <- "raise"
    } else if (uses[chosen] == "pairwise.complete.obs") {
        missing <- "omit"
    } else if (uses[chosen] %in% c("complete.obs", "na.or.complete")) {
        complete <- stats::complete.cases(xs)
        if (!is.null(ys)) complete <- complete & stats::complete.cases(ys)
        if (!any(complete) && uses[chosen] == "complete.obs") {
            stop("x has no complete row (use = \"complete.obs\")")
        }
        xs <- xs[complete, , drop = FALSE]
        if (!is.null(ys)) ys <- ys[complete, , drop = FALSE]
    }
    result <- .Call(C_matrix, method, xs, ys, output, missing, threads, rules)
    if (statistic_rules(rules)) {
        others <- if (is.null(ys)) xs else ys
        cells <- which(is.nan(result), arr.ind = TRUE)
        spreadless <- FALSE
        for (k in seq_len(nrow(cells))) {
            spreadless <- without_spread(xs[, cells[k, 1]], others[, cells[k, 2]], missing)
            if (spreadless) break
        }
        if (spreadless) warn_no_spread()
    }
    dimnames(result) <- list(colnames(xs), if (is.null(ys)) colnames(xs) else colnames(ys))
    if (all(vapply(dimnames(result), is.null, logical(1)))) dimnames(result) <- NULL
    result
}

# A matrix or data frame of numeric columns (or a vector, one column) as a
# double matrix, as cor() takes its x and y.
numeric_matrix <- function(m, name) {
    if (is.data.frame(m)) {
        usable <- vapply(m, function(column) is.numeric(column) || is.logical(column), logical(1))
        if (!all(usable)) {
            stop(sprintf("%s must have numeric columns only; column \"%s\" is %s", name, names(m)[!usable][1],
                         class(m[[which(!usable)[1]]])[1]), call. = FALSE)
        }
        m <- as.matrix(m)
    } else if (timed_series(m)) {
        m <- column_matrix(m, name)
    } else if (is.null(dim(m)) && (is.numeric(m) || is.logical(m))) {
        m <- matrix(m, ncol = 1)
    }
    if (!is.matrix(m) || !(is.numeric(m) || is.logical(m))) {
        stop(sprintf("%s must be a numeric matrix or a data frame of numeric columns", name), call. = FALSE)
    }
    if (!is.double(m)) storage.mode(m) <- "double"
    m
}
