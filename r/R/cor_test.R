#' A test of association, as cor.test
#'
#' Tests whether \code{x} and \code{y} are associated and returns what
#' \code{stats::cor.test()} returns, field for field (an object of class
#' \code{"htest"}: statistic, parameter, p-value, estimate, null value,
#' alternative, method, data name and for Pearson the confidence interval),
#' with the estimate and the p-values computed by the duostat engine under
#' the statistic rules.
#'
#' Pairs with a missing value (\code{NA}, \code{NaN}) in either series are
#' left out, as \code{cor.test()} does; Pearson needs at least 3 complete
#' pairs, Kendall and Spearman 2. Infinite values are kept: Pearson's r is
#' then \code{NaN}, and the rank tests take them as the largest (or
#' smallest) values. Two ts, zoo or xts series are paired by time (see
#' \code{\link{rolling}}). A series without spread gives \code{NA} for the
#' estimate, the statistic and the p-value, with the warning "the standard
#' deviation is zero", as \code{cor.test()} gives them.
#'
#' \describe{
#'   \item{pearson}{r, Student's t = r sqrt(n - 2) / sqrt(1 - r^2) with n - 2
#'     degrees of freedom (the two-sided p-value is the engine's
#'     \code{significance}), and with more than 3 pairs the confidence
#'     interval tanh(z +- q / sqrt(n - 3)) from the engine's Fisher transform
#'     z of r.}
#'   \item{kendall}{tau-b. With \code{exact = NULL} the exact permutation
#'     p-value for fewer than 50 pairs without ties, with the statistic T,
#'     the number of concordant pairs; \code{exact = TRUE} asks for it at any
#'     number of pairs up to the engine's limit (see below). Otherwise the
#'     statistic z, Kendall's S over its standard deviation with the
#'     tie-corrected variance (the engine's \code{tie_corrected_z}), and its
#'     normal p-value; \code{continuity = TRUE} takes S one step towards 0
#'     first. With ties the exact p-value is not defined, and
#'     \code{exact = TRUE} gives the normal one with a warning.}
#'   \item{spearman}{rho with the tie correction and the statistic
#'     S = (n^3 - n) (1 - rho) / 6 (on untied data the sum of squared rank
#'     differences). With \code{exact = NULL} or \code{TRUE}, fewer than
#'     1290 pairs and no ties, the p-value of S (rounded to a whole number)
#'     under no association: exact from its permutation distribution below 10
#'     pairs, from the Edgeworth series of algorithm AS 89 (Best and Roberts,
#'     1975) from 10 on. Otherwise Student's t of rho with n - 2 degrees of
#'     freedom (the two-sided p-value is the engine's
#'     \code{significance}); \code{continuity = TRUE} takes rho as
#'     1 - 6 S / (n^3 - n + 6) there, as \code{cor.test()} does. Tied data
#'     with an exact p-value asked for (the default below 1290 pairs) gives
#'     the t p-value with a warning.}
#' }
#'
#' @section Accuracy:
#' Kendall's exact p-values are the engine's sums of the permutation
#' distribution, one- and two-sided alike, within 1e-14 of the exact
#' probability's size (the package's tests compare them with exact integer
#' counts of the permutations, 3 to 18 pairs, every tail).
#' \code{cor.test()}'s lose digits on a small p-value: on \code{longley}
#' (GNP and Employed, 16 pairs, 4 discordant) it gives 3.5587999214e-10
#' two-sided and 1.7793999607e-10 for \code{alternative = "greater"}, where
#' the exact values (2 x 3723 and 3723 permutations of 16!) are
#' 3.5587988217e-10 and 1.7793994108e-10: 3.1e-7 of their size too high;
#' duostat's are within 2.2e-16 of them. The exact p-value is computed for
#' at most 100 pairs (the engine's table); beyond that \code{exact = TRUE}
#' gives the normal p-value with a warning, where \code{cor.test()}
#' computes the exact one. A perfect association is exact too:
#' \code{cor.test()}'s r of \code{1:10} and \code{-(1:10)} is
#' -0.9999999999999999 (p = 1.1e-62), duostat's -1 (p = 0).
#'
#' @param x,y numeric vectors of the same length, or two ts, zoo or xts
#'   series (paired by time).
#' @param formula a formula \code{~ u + v} of two numeric variables.
#' @param data a data frame (or matrix, or list) holding the formula's
#'   variables.
#' @param subset the rows of \code{data} to use (an index vector).
#' @param na.action what to do with rows holding \code{NA}, as for
#'   \code{stats::model.frame()} (by default \code{getOption("na.action")}).
#' @param method \code{"pearson"}, \code{"kendall"} or \code{"spearman"}
#'   (abbreviations are accepted).
#' @param alternative \code{"two.sided"}, \code{"less"} (negative
#'   association) or \code{"greater"} (positive association).
#' @param exact \code{NULL} (the default, as above), \code{TRUE} or
#'   \code{FALSE}: whether an exact p-value is computed (Kendall and
#'   Spearman).
#' @param conf.level the confidence level of Pearson's interval.
#' @param continuity \code{TRUE} for the continuity correction of Kendall's
#'   and Spearman's p-value where it is not exact.
#' @param ... the arguments of the default method, for the formula method.
#'
#' @return A list of class \code{"htest"}: \code{statistic} (t, T, z or S),
#'   \code{parameter} (Pearson's degrees of freedom, else \code{NULL}),
#'   \code{p.value}, \code{estimate}, \code{null.value}, \code{alternative},
#'   \code{method}, \code{data.name}, and for Pearson with more than 3 pairs
#'   \code{conf.int}.
#'
#' @seealso \code{\link[stats]{cor.test}}, \code{\link{cor_test_matrix}} for
#'   every pair of a matrix's columns, \code{\link{pearson}}.
#' @examples
#' x <- c(44.4, 45.9, 41.9, 53.3, 44.7, 44.1, 50.7, 45.2, 60.1)
#' y <- c( 2.6,  3.1,  2.5,  5.0,  3.6,  4.0,  5.2,  2.8,  3.8)
#' cor_test(x, y)
#' cor_test(x, y, method = "kendall", alternative = "greater")
#' cor_test(x, y, method = "spearman")
#'
#' # The formula interface, and tied data.
#' cor_test(~ mpg + cyl, data = mtcars, method = "kendall")
#' cor_test(~ mpg + wt, data = mtcars, subset = cyl == 4, method = "spearman")
#' @export
cor_test <- function(x, ...) UseMethod("cor_test")

#' @rdname cor_test
#' @export
cor_test.default <- function(x, y, method = c("pearson", "kendall", "spearman"),
                             alternative = c("two.sided", "less", "greater"), exact = NULL, conf.level = 0.95,
                             continuity = FALSE, ...) {
    data_name <- paste(deparse1(substitute(x)), "and", deparse1(substitute(y)))
    method <- match.arg(method)
    alternative <- match.arg(alternative)
    if (!is.null(exact) && !(is.logical(exact) && length(exact) == 1 && !is.na(exact))) {
        stop("exact must be TRUE, FALSE or NULL")
    }
    if (!(is.logical(continuity) && length(continuity) == 1 && !is.na(continuity))) {
        stop("continuity must be TRUE or FALSE")
    }
    if (!is.numeric(conf.level) || length(conf.level) != 1 || !(conf.level > 0 && conf.level < 1)) {
        stop("conf.level must be one number between 0 and 1")
    }
    pair <- align_series(x, y)
    x <- series_values(pair$x)
    y <- series_values(pair$y)
    if (length(x) != length(y)) {
        stop(sprintf("x and y must have the same length, not %d and %d", length(x), length(y)))
    }
    value <- function(output) .Call(C_window, method, x, y, NULL, 0, TRUE, TRUE, output, "propagate", "statistic")
    # The window's checks of the series' types, then the complete pairs.
    if (length(x) >= 2) .Call(C_window, method, x, y, NULL, 0, TRUE, TRUE, 0L, "library", "library")
    complete <- !(is.na(x) | is.na(y))
    x <- as.double(x)[complete]
    y <- as.double(y)[complete]
    n <- length(x)
    needed <- if (method == "pearson") 3 else 2
    if (n < needed) stop(sprintf("cor_test needs at least %d complete pairs, not %d", needed, n))
    infinite <- any(is.infinite(x) | is.infinite(y))
    if (infinite && method != "pearson") {
        # The rank measures depend on the order alone: ranks (ties kept)
        # hold the same pairs as values up to +-Inf.
        x <- rank(x)
        y <- rank(y)
    }
    estimate <- value("coefficient")
    undefined <- is.nan(estimate)
    # Without spread every figure is NA, as cor.test() gives it; Pearson's
    # r of infinite values is NaN, and so is every figure from it.
    if (undefined && without_spread(x, y, "omit")) {
        warn_no_spread()
        estimate <- NA_real_
    }
    p_value <- if (undefined) estimate else NA_real_
    parameter <- NULL
    conf_int <- NULL
    # The p-value from a statistic whose null distribution is symmetric:
    # `upper` P(at least it), `lower` P(at most it).
    sided <- function(two_sided, upper, lower) {
        switch(alternative, two.sided = two_sided(), greater = upper(), less = lower())
    }
    if (method == "pearson") {
        df <- n - 2L
        statistic <- c(t = sqrt(df) * estimate / sqrt(1 - estimate^2))
        parameter <- c(df = df)
        if (!undefined) {
            # r = +-1 exactly: t is infinite and the p-value 0.
            p_value <- sided(function() if (is.finite(statistic)) value("significance") else 0,
                             function() stats::pt(statistic, df, lower.tail = FALSE),
                             function() stats::pt(statistic, df))
        }
        if (n > 3) conf_int <- fisher_interval(if (undefined) estimate else value("fisher_z"), n, alternative,
                                               conf.level)
        names(estimate) <- "cor"
        null_value <- c(correlation = 0)
        label <- "Pearson's product-moment correlation"
    } else if (method == "kendall") {
        use_exact <- if (is.null(exact)) n < 50 else exact
        statistic <- if (use_exact) c(T = NA) else c(z = NA)
        if (!undefined) {
            tied <- anyDuplicated(x) > 0 || anyDuplicated(y) > 0
            if (use_exact && tied) {
                warning("cannot compute an exact p-value with ties; the normal one is given", call. = FALSE)
                use_exact <- FALSE
            }
            limit <- .Call(C_kendall_exact_limit)
            if (use_exact && n > limit) {
                warning(sprintf("the exact p-value is computed for at most %d pairs; the normal one is given", limit),
                        call. = FALSE)
                use_exact <- FALSE
            }
            score <- kendall_score(estimate, x, y, n)
            if (use_exact) {
                statistic <- c(T = (score + n * (n - 1) / 2) / 2)
                side <- match(alternative, c("two.sided", "greater", "less")) - 1L
                p_value <- .Call(C_kendall_exact, n, score, side)
            } else {
                z <- value("tie_corrected_z")
                if (continuity && score != 0) z <- z * (abs(score) - 1) / abs(score)
                statistic <- c(z = z)
                p_value <- sided(function() if (continuity) 2 * stats::pnorm(-abs(z)) else
                                     value("tie_corrected_significance"),
                                 function() stats::pnorm(z, lower.tail = FALSE),
                                 function() stats::pnorm(z))
            }
        }
        names(estimate) <- "tau"
        null_value <- c(tau = 0)
        label <- "Kendall's rank correlation tau"
    } else {
        statistic <- if (undefined) c(S = NA) else c(S = (n^3 - n) * (1 - estimate) / 6)
        if (!undefined) {
            use_exact <- if (is.null(exact)) n < 1290 else exact
            if (use_exact && (anyDuplicated(x) > 0 || anyDuplicated(y) > 0)) {
                warning("cannot compute exact p-values with ties; Student's t is used", call. = FALSE)
                use_exact <- FALSE
            }
            if (use_exact && n < 1290) {
                q <- round(statistic)
                p_value <- sided(function() min(1, 2 * min(spearman_lower(q, n), spearman_upper(q, n))),
                                 function() spearman_lower(q, n),
                                 function() spearman_upper(q, n))
            } else {
                rho <- if (continuity) 1 - 6 * unname(statistic) / (n^3 - n + 6) else estimate
                t <- rho * sqrt((n - 2) / (1 - rho^2))
                p_value <- sided(function() if (continuity) 2 * stats::pt(-abs(t), n - 2) else value("significance"),
                                 function() stats::pt(t, n - 2, lower.tail = FALSE),
                                 function() stats::pt(t, n - 2))
            }
        }
        names(estimate) <- "rho"
        null_value <- c(rho = 0)
        label <- "Spearman's rank correlation rho"
    }
    result <- list(statistic = statistic, parameter = parameter, p.value = unname(p_value), estimate = estimate,
                   null.value = null_value, alternative = alternative, method = label, data.name = data_name)
    if (!is.null(conf_int)) result$conf.int <- conf_int
    class(result) <- "htest"
    result
}

#' @rdname cor_test
#' @export
cor_test.formula <- function(formula, data, subset, na.action, ...) {
    if (missing(formula) || !inherits(formula, "formula") || length(formula) != 2L) {
        stop("formula must be a one-sided formula ~ u + v")
    }
    call <- match.call(expand.dots = FALSE)
    if (is.matrix(eval(call$data, parent.frame()))) call$data <- as.data.frame(data)
    call[[1L]] <- quote(stats::model.frame)
    call$... <- NULL
    frame <- eval(call, parent.frame())
    if (length(frame) != 2L) stop("formula must name two variables: ~ u + v")
    data_name <- paste(names(frame), collapse = " and ")
    names(frame) <- c("x", "y")
    result <- do.call("cor_test", c(unname(as.list(frame)), list(...)))
    result$data.name <- data_name
    result
}

# Kendall's S = concordant - discordant pairs, a whole number, from tau-b:
# tau-b is S over the square root of the pairs untied in x times those
# untied in y.
kendall_score <- function(tau, x, y, n) {
    untied <- function(v) {
        runs <- tabulate(match(v, unique(v)))
        n * (n - 1) / 2 - sum(runs * (runs - 1) / 2)
    }
    round(tau * sqrt(untied(x) * untied(y)))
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
