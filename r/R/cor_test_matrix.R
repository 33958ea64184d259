#' Tests of association for every pair of a matrix's columns
#'
#' The coefficient, the number of pairs, the p-value and the p-value
#' adjusted for the number of tests, for every pair of columns of \code{x},
#' as a list of matrices shaped like \code{stats::cor(x)} (the form of
#' \code{psych::corr.test()} and \code{Hmisc::rcorr()}), for Kendall's tau
#' too. Every matrix comes from the engine's matrix path under the
#' statistic rules (one pass over the pairs per matrix, on the engine's
#' threads).
#'
#' The p-value of each pair is the two-sided one: Student's t for Pearson
#' and Spearman (the engine's \code{significance}), and for Kendall the
#' engine's \code{p_value}: the exact permutation p-value for fewer than 50
#' pairs without ties, else the tie-corrected normal one. The adjusted
#' p-values are \code{stats::p.adjust()}'s Holm and Benjamini-Hochberg
#' adjustments over the distinct pairs of columns (the cells above the
#' diagonal), each written to both of its cells. A column without spread
#' gives \code{NA} in its row and column, with the warning "the standard
#' deviation is zero"; such pairs count as no test in the adjustments.
#'
#' @param x a numeric (or logical) matrix, or a data frame of numeric
#'   columns.
#' @param method \code{"pearson"}, \code{"kendall"} or \code{"spearman"}
#'   (abbreviations are accepted).
#' @param use \code{"pairwise.complete.obs"} (the default: each pair of
#'   columns on the rows where both are present) or any other \code{use} of
#'   \code{\link{cor_matrix}}.
#' @param conf.level the confidence level of Pearson's intervals.
#' @param threads the number of threads (see \code{\link{cor_matrix}}).
#'
#' @return A list of \code{ncol(x)} by \code{ncol(x)} matrices with the
#'   column names of \code{x}: \code{r} (the coefficients, exactly 1 on the
#'   diagonal of a column with spread), \code{n} (the complete pairs of each
#'   pair of columns), \code{p} (0 on the diagonal), \code{p_holm} and
#'   \code{p_bh} (\code{NA} on the diagonal), and for Pearson \code{lower}
#'   and \code{upper}, the confidence interval tanh(z +- q / sqrt(n - 3))
#'   (\code{NA} with 3 pairs or fewer); then \code{method} and
#'   \code{conf.level}.
#'
#' @seealso \code{\link{cor_test}} for one pair, \code{\link{cor_matrix}},
#'   \code{\link[stats]{p.adjust}}.
#' @examples
#' tests <- cor_test_matrix(swiss, "kendall")
#' round(tests$r, 3)
#' signif(tests$p_holm, 2)
#'
#' pearson <- cor_test_matrix(swiss)
#' pearson$lower["Fertility", "Education"]
#' @export
cor_test_matrix <- function(x, method = c("pearson", "kendall", "spearman"), use = "pairwise.complete.obs",
                            conf.level = 0.95, threads = getOption("duostat.threads")) {
    threads <- option_threads(threads, missing(threads))
    method <- match.arg(method)
    if (!is.numeric(conf.level) || length(conf.level) != 1 || !(conf.level > 0 && conf.level < 1)) {
        stop("conf.level must be one number between 0 and 1")
    }
    m <- numeric_matrix(x, "x")
    uses <- c("everything", "all.obs", "complete.obs", "na.or.complete", "pairwise.complete.obs")
    chosen <- if (is.character(use) && length(use) == 1) uses[pmatch(use, uses)] else NA
    if (chosen %in% c("complete.obs", "na.or.complete")) {
        complete <- stats::complete.cases(m)
        if (!any(complete) && chosen == "complete.obs") stop("x has no complete row (use = \"complete.obs\")")
        m <- m[complete, , drop = FALSE]
        use <- "everything"
    }
    # One warning for a column without spread, from the first matrix.
    matrix_of <- function(output, warn = FALSE) {
        if (warn) return(cor_matrix(m, method = method, use = use, output = output, threads = threads))
        suppressWarnings(cor_matrix(m, method = method, use = use, output = output, threads = threads))
    }
    r <- matrix_of("coefficient", warn = TRUE)
    present <- !is.na(m)
    n <- if (identical(chosen, "pairwise.complete.obs")) crossprod(present) else matrix(nrow(m), ncol(m), ncol(m))
    storage.mode(n) <- "integer"
    dimnames(n) <- dimnames(r)
    p <- matrix_of(if (method == "kendall") "p_value" else "significance")
    p[is.na(r)] <- NA
    distinct <- upper.tri(p)
    adjusted <- function(how) {
        result <- matrix(NA_real_, nrow(p), ncol(p), dimnames = dimnames(p))
        result[distinct] <- stats::p.adjust(p[distinct], how)
        result[lower.tri(result)] <- t(result)[lower.tri(result)]
        result
    }
    result <- list(r = r, n = n, p = p, p_holm = adjusted("holm"), p_bh = adjusted("BH"))
    if (method == "pearson") {
        z <- matrix_of("fisher_z")
        spread <- stats::qnorm((1 + conf.level) / 2) / sqrt(n - 3)
        spread[n <= 3] <- NA
        result$lower <- tanh(z - spread)
        result$upper <- tanh(z + spread)
    }
    result$method <- method
    result$conf.level <- conf.level
    result
}
