#' A test of association that prints like cor.test
#'
#' Tests whether \code{x} and \code{y} are associated, with the duostat
#' library's coefficient and significance, and returns an object of class
#' \code{"htest"} like \code{stats::cor.test()}: printed, it shows the
#' statistic, the p-value, the alternative hypothesis and the estimate.
#'
#' Pairs with a missing value (\code{NA}, \code{NaN}) in either series are
#' left out, as \code{cor.test()} does; at least 3 complete pairs are needed.
#' The p-values are the library's two-sided ones, halved (or one minus half)
#' for a one-sided alternative, by the sign of the statistic:
#' \describe{
#'   \item{pearson}{r, and Student's t with n - 2 degrees of freedom (the
#'     library's significance); with more than 3 pairs, the confidence
#'     interval from the library's Fisher transform of r.}
#'   \item{kendall}{tau-b. The exact permutation p-value (the engine's
#'     \code{exact_significance}) for fewer than 50 pairs without ties, with
#'     the statistic T, the number of concordant pairs, as \code{cor.test()}
#'     gives them; otherwise the normal score: with ties the tie-corrected
#'     one (\code{tie_corrected_z}, \code{tie_corrected_significance}, what
#'     \code{cor.test(exact = FALSE, continuity = FALSE)} gives), without
#'     ties the library's own (\code{normal_score}, \code{significance}),
#'     which is then the same statistic. The exact p-value is two-sided.}
#'   \item{spearman}{rs with the tie correction, the statistic S = the sum of
#'     squared rank differences, and the library's Student-t p-value (where
#'     \code{cor.test()} computes an exact or Edgeworth-series p-value for
#'     fewer than 1290 pairs without ties).}
#' }
#'
#' @param x,y numeric vectors of the same length.
#' @param method \code{"pearson"}, \code{"kendall"} or \code{"spearman"}.
#' @param alternative \code{"two.sided"}, \code{"less"} (negative
#'   association) or \code{"greater"} (positive association).
#' @param exact Kendall only: \code{TRUE} for the exact p-value, \code{FALSE}
#'   for the normal one, \code{NULL} (the default) for the exact one with
#'   fewer than 50 pairs and no ties. \code{TRUE} with ties or 50 pairs or
#'   more gives the normal p-value with a warning.
#' @param conf.level the confidence level of Pearson's interval.
#'
#' @return A list of class \code{"htest"}: \code{statistic}, \code{parameter}
#'   (Pearson's degrees of freedom), \code{p.value}, \code{estimate},
#'   \code{null.value}, \code{alternative}, \code{method}, \code{data.name},
#'   and for Pearson with more than 3 pairs \code{conf.int}.
#'
#' @seealso \code{\link[stats]{cor.test}}, \code{\link{pearson}}.
#' @examples
#' x <- c(44.4, 45.9, 41.9, 53.3, 44.7, 44.1, 50.7, 45.2, 60.1)
#' y <- c( 2.6,  3.1,  2.5,  5.0,  3.6,  4.0,  5.2,  2.8,  3.8)
#' cor_test(x, y)
#' cor_test(x, y, method = "kendall", alternative = "greater")
#' cor_test(x, y, method = "spearman")
#' @export
cor_test <- function(x, y, method = c("pearson", "kendall", "spearman"),
                     alternative = c("two.sided", "less", "greater"), exact = NULL, conf.level = 0.95) {
    data_name <- paste(deparse1(substitute(x)), "and", deparse1(substitute(y)))
    method <- match.arg(method)
    alternative <- match.arg(alternative)
    if (!is.null(exact) && !(is.logical(exact) && length(exact) == 1 && !is.na(exact))) {
        stop("exact must be TRUE, FALSE or NULL")
    }
    if (isTRUE(exact) && method != "kendall") {
        stop("exact p-values are computed for Kendall's tau only")
    }
    if (!is.numeric(conf.level) || length(conf.level) != 1 || !(conf.level > 0 && conf.level < 1)) {
        stop("conf.level must be one number between 0 and 1")
    }
    value <- function(output, missing = "propagate") {
        .Call(C_window, method, x, y, NULL, 0, TRUE, TRUE, output, missing)
    }
    if (length(x) != length(y)) {
        stop(sprintf("x and y must have the same length, not %d and %d", length(x), length(y)))
    }
    # The window's checks of the series' types, then the complete pairs.
    if (length(x) >= 2) value("coefficient", "library")
    complete <- !(is.na(unclass(x)) | is.na(unclass(y)))
    x <- as.double(unclass(x))[complete]
    y <- as.double(unclass(y))[complete]
    n <- length(x)
    if (n < 3) stop(sprintf("cor_test needs at least 3 complete pairs, not %d", n))
    estimate <- value("coefficient")
    two_sided <- value("significance")
    parameter <- NULL
    conf_int <- NULL
    if (method == "pearson") {
        # Student's t of the library's significance, formed as the library
        # forms it (1e-20 keeps it finite at r = +-1).
        df <- n - 2
        statistic <- c(t = sqrt(df / (((1 + estimate) + 1e-20) * ((1 - estimate) + 1e-20))) * estimate)
        parameter <- c(df = df)
        names(estimate) <- "cor"
        null_value <- c(correlation = 0)
        label <- "Pearson's product-moment correlation"
        if (n > 3) conf_int <- fisher_interval(value("fisher_z"), n, alternative, conf.level)
    } else if (method == "kendall") {
        tied <- anyDuplicated(x) > 0 || anyDuplicated(y) > 0
        use_exact <- if (is.null(exact)) n < 50 && !tied && alternative == "two.sided" else exact
        if (use_exact && alternative != "two.sided") {
            stop("the exact p-value is two-sided; use exact = FALSE for a one-sided test")
        }
        if (use_exact && (tied || n >= 50)) {
            warning(if (tied) "cannot compute an exact p-value with ties; the tie-corrected normal p-value is given"
                    else "the exact p-value is computed for fewer than 50 pairs; the normal p-value is given")
            use_exact <- FALSE
        }
        if (use_exact) {
            pairs <- n * (n - 1) / 2
            statistic <- c(T = (round(estimate * pairs) + pairs) / 2)
            two_sided <- value("exact_significance")
            label <- "Kendall's rank correlation tau, exact p-value"
        } else if (tied) {
            statistic <- c(z = value("tie_corrected_z"))
            two_sided <- value("tie_corrected_significance")
            label <- "Kendall's rank correlation tau, tie-corrected normal p-value"
        } else {
            statistic <- c(z = value("normal_score"))
            label <- "Kendall's rank correlation tau"
        }
        names(estimate) <- "tau"
        null_value <- c(tau = 0)
    } else {
        statistic <- c(S = value("squared_rank_diff_sum"))
        names(estimate) <- "rho"
        null_value <- c(rho = 0)
        label <- "Spearman's rank correlation rho, Student's t p-value"
    }
    # The two-sided probability is symmetric in the statistic's sign: a
    # one-sided test takes half of it in the direction of the estimate.
    toward <- if (alternative == "greater") estimate > 0 else estimate < 0
    p_value <- switch(alternative,
        two.sided = two_sided,
        if (toward) two_sided / 2 else 1 - two_sided / 2)
    result <- list(statistic = statistic, parameter = parameter, p.value = unname(p_value),
                   estimate = estimate, null.value = null_value, alternative = alternative,
                   method = paste0(label, " (duostat)"), data.name = data_name)
    if (!is.null(conf_int)) result$conf.int <- conf_int
    class(result) <- "htest"
    result
}

# The confidence interval of r from its Fisher transform z over n pairs, as
# cor.test() forms it: tanh(z +- q / sqrt(n - 3)).
fisher_interval <- function(z, n, alternative, level) {
    sigma <- 1 / sqrt(n - 3)
    interval <- switch(alternative,
        two.sided = tanh(z + c(-1, 1) * sigma * stats::qnorm((1 + level) / 2)),
        less = c(-1, tanh(z + sigma * stats::qnorm(level))),
        greater = c(tanh(z - sigma * stats::qnorm(level)), 1))
    attr(interval, "conf.level") <- level
    interval
}
