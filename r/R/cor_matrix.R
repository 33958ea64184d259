#' The correlation matrix of a matrix's columns
#'
#' A measure for every pair of columns of \code{m}, shaped like
#' \code{stats::cor(m)}: a square matrix with the columns' names, each value
#' bit for bit the library's value for the two whole columns.
#'
#' Kendall's tau costs O(n log n) per pair of columns of n rows, where
#' \code{stats::cor(method = "kendall")} counts every pair of rows, O(n^2);
#' the pairs of columns are spread over the engine's threads.
#'
#' @param m a numeric (or logical) matrix, or a data frame of numeric
#'   columns, as \code{stats::cor()} takes it.
#' @param method \code{"pearson"}, \code{"kendall"} or \code{"spearman"}.
#' @param use how missing values (\code{NA}, \code{NaN}) are handled, as in
#'   \code{stats::cor()}: \code{"everything"} (a pair of columns with a
#'   missing value gives \code{NaN}, where \code{stats::cor()} gives
#'   \code{NA}), \code{"all.obs"} (a missing value is an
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
#'
#' @return A \code{ncol(m)} by \code{ncol(m)} matrix with the column names of
#'   \code{m} on both sides. A pair with fewer than 2 usable rows gives
#'   \code{NA}, a pair holding a missing value under \code{use =
#'   "everything"} \code{NaN}. The diagonal is the library's value for a
#'   column against itself: 1 up to rounding for the coefficient,
#'   \code{NaN} for a column with a missing value (under \code{"everything"})
#'   and for Kendall's tau of a column without spread (where
#'   \code{stats::cor()} puts 1).
#'
#' @seealso \code{\link[stats]{cor}}, \code{\link{rolling}}.
#' @examples
#' m <- cbind(a = c(1, 2, 3, 4, 5, 6), b = c(1, 3, 2, 5, 4, 6), c = c(6, 4, 5, 1, 3, 2))
#' cor_matrix(m)
#' cor_matrix(m, "kendall")
#' all.equal(cor_matrix(m, "spearman"), cor(m, method = "spearman"))
#'
#' m[2, "b"] <- NA
#' cor_matrix(m, use = "pairwise.complete.obs")
#' cor_matrix(as.data.frame(m), "kendall", use = "complete.obs", output = "significance")
#' @export
cor_matrix <- function(m, method = "pearson", use = "everything", output = "coefficient",
                       threads = getOption("duostat.threads")) {
    threads <- option_threads(threads, missing(threads))
    if (is.data.frame(m)) {
        usable <- vapply(m, function(column) is.numeric(column) || is.logical(column), logical(1))
        if (!all(usable)) {
            stop(sprintf("m must have numeric columns only; column \"%s\" is %s", names(m)[!usable][1],
                         class(m[[which(!usable)[1]]])[1]))
        }
        m <- as.matrix(m)
    }
    if (!is.matrix(m) || !(is.numeric(m) || is.logical(m))) {
        stop("m must be a numeric matrix or a data frame of numeric columns")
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
        complete <- stats::complete.cases(m)
        if (!any(complete) && uses[chosen] == "complete.obs") {
            stop("m has no complete row (use = \"complete.obs\")")
        }
        m <- m[complete, , drop = FALSE]
    }
    names <- colnames(m)
    if (!is.double(m)) storage.mode(m) <- "double"
    result <- .Call(C_matrix, method, m, output, missing, threads)
    if (!is.null(names)) dimnames(result) <- list(names, names)
    result
}
