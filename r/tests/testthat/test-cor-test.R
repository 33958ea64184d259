# cor_test against stats::cor.test on the same data, field by field, for
# every method, alternative, exact and continuity; Kendall's exact p-values
# against exact counts.

# The fields of an htest compared: numbers relatively (a p-value of 1e-13
# is compared to its own size), names and text exactly.
expect_same_test <- function(ours, theirs, relative = 1e-9, info = "") {
    expect_identical(names(ours), names(theirs), info = info)
    for (field in names(theirs)) {
        a <- ours[[field]]
        b <- theirs[[field]]
        where <- paste(info, field)
        if (is.numeric(b)) {
            expect_identical(typeof(a), typeof(b), info = where)
            expect_identical(names(a), names(b), info = where)
            expect_identical(attributes(a), attributes(b), info = where)
            expect_identical(is.na(a), is.na(b), info = where)
            known <- !is.na(b)
            expect_true(all(a[known] == b[known] | abs(a[known] - b[known]) <= relative * abs(b[known])),
                        info = paste(where, format(a, digits = 17), format(b, digits = 17)))
        } else {
            expect_identical(a, b, info = where)
        }
    }
}

# Runs cor.test and cor_test with the same arguments; warnings are compared
# by their presence, errors by theirs.
both_tests <- function(x, y, ...) {
    run <- function(test) {
        warned <- FALSE
        result <- withCallingHandlers(test(x, y, ...), warning = function(w) {
            warned <<- TRUE
            invokeRestart("muffleWarning")
        })
        list(result = result, warned = warned)
    }
    list(ours = run(cor_test), theirs = run(stats::cor.test))
}

untied <- function(count, seed, slope = 0.5) {
    set.seed(seed)
    x <- stats::rnorm(count)
    list(x = x, y = slope * x + stats::rnorm(count))
}

test_that("every argument combination gives cor.test's test", {
    set.seed(11)
    long <- untied(40, 3, slope = -0.3)
    cases <- list(
        "untied, 7 pairs" = list(x = c(1, 3, 2, 5, 4, 7, 6), y = c(2, 1, 4, 3, 7, 5, 6)),
        "untied, 9 pairs" = untied(9, 8, slope = -1),
        "untied, 12 pairs" = list(x = 1:12, y = c(2, 1, 4, 3, 6, 5, 8, 7, 10, 9, 12, 11)),
        "untied, 40 pairs" = long,
        "mtcars mpg, cyl (ties)" = list(x = mtcars$mpg, y = mtcars$cyl),
        "mtcars mpg, wt" = list(x = mtcars$mpg, y = mtcars$wt),
        "swiss (47 pairs)" = list(x = swiss$Fertility, y = swiss$Education),
        "airquality (missing values)" = list(x = airquality$Ozone, y = airquality$Temp),
        "an infinite value" = list(x = c(1, 2, 3, 4, 5, Inf, 7, 8, 9, 10), y = c(2, 1, 4, 3, 6, 5, 8, 7, 10, 9)),
        "-Inf among 6 pairs" = list(x = c(1, 2, -Inf, 4, 5, 6), y = c(1, 3, 2, 4, 5, 6)))
    for (case in names(cases)) {
        x <- cases[[case]]$x
        y <- cases[[case]]$y
        for (method in c("pearson", "kendall", "spearman")) {
            for (alternative in c("two.sided", "less", "greater")) {
                for (exact in list(NULL, TRUE, FALSE)) {
                    for (continuity in c(FALSE, TRUE)) {
                        info <- paste(case, method, alternative, format(exact), continuity)
                        runs <- both_tests(x, y, method = method, alternative = alternative, exact = exact,
                                           continuity = continuity, conf.level = 0.9)
                        expect_same_test(runs$ours$result, runs$theirs$result, info = info)
                        expect_identical(runs$ours$warned, runs$theirs$warned, info = info)
                    }
                }
            }
        }
    }
})

test_that("a perfect association gives cor.test's test, and Spearman's S exactly 0", {
    x <- 1:10
    for (y in list(3 * x, -x)) {
        expect_same_test(cor_test(x, y, method = "kendall"), cor.test(x, y, method = "kendall"))
        # cor.test's S is (n^3 - n) (1 - rho) / 6 with its rounding: 3.7e-14
        # for y = 3x, where S is 0.
        ours <- cor_test(x, y, method = "spearman")
        expect_identical(unname(ours$statistic), if (y[1] > 0) 0 else 330)
        expect_equal(ours$p.value, cor.test(x, y, method = "spearman")$p.value, tolerance = 1e-12)
    }
    expect_same_test(cor_test(x, 3 * x), cor.test(x, 3 * x))
    # cor.test's r of -x is -0.9999999999999999 (t = -1.3e8, p = 1.1e-62);
    # duostat's is -1 exactly.
    negative <- cor_test(x, -x)
    expect_identical(unname(c(negative$estimate, negative$statistic, negative$p.value)), c(-1, -Inf, 0))
})

test_that("Spearman's test from 1290 pairs is Student's t, as cor.test's", {
    long <- untied(1300, 9, slope = 0.05)
    for (exact in list(NULL, TRUE)) {
        expect_same_test(cor_test(long$x, long$y, method = "spearman", exact = exact),
                         cor.test(long$x, long$y, method = "spearman", exact = exact))
    }
})

test_that("the statistics a user reads are cor.test's on tied and infinite data", {
    spearman <- suppressWarnings(cor_test(mtcars$mpg, mtcars$cyl, method = "spearman"))
    expect_equal(unname(spearman$statistic), 10425.33, tolerance = 1e-6)
    expect_match(capture.output(print(spearman)), "^S = 10425, p-value = 4.69e-13$", all = FALSE)
    # Kendall on an infinite value is computed on the order: the same as
    # with any value above the others.
    x <- c(1, 2, 3, 4, 5, 6, 7, 8, 9, Inf)
    y <- c(3, 1, 2, 5, 4, 9, 6, 10, 7, 8)
    infinite <- cor_test(x, y, method = "kendall")
    finite <- cor_test(replace(x, 10, 100), y, method = "kendall")
    expect_identical(infinite[c("statistic", "p.value", "estimate")], finite[c("statistic", "p.value", "estimate")])
    expect_false(is.na(infinite$p.value))
    expect_same_test(cor_test(x, y, method = "pearson"), cor.test(x, y, method = "pearson"))
    expect_true(is.nan(cor_test(x, y)$estimate))
    # Tiny and huge values: the library's guard and the range of its sums
    # would move r; the test is the unscaled one (cor.test's p-value is NaN
    # at 1e155).
    s <- untied(250, 12, slope = 0.45)
    expect_same_test(cor_test(s$x * 1e-12, s$y * 1e-12), cor.test(s$x * 1e-12, s$y * 1e-12))
    expect_equal(cor_test(s$x * 1e155, s$y * 1e155)$p.value, cor.test(s$x, s$y)$p.value, tolerance = 1e-12)
})

test_that("a series without spread gives NA with cor.test's warning", {
    for (method in c("pearson", "kendall", "spearman")) {
        expect_warning(ours <- cor_test(1:10, rep(1, 10), method = method), "^the standard deviation is zero$")
        theirs <- suppressWarnings(cor.test(1:10, rep(1, 10), method = method))
        expect_same_test(ours, theirs, info = method)
    }
})

# The exact null distribution of Kendall's S for n pairs in whole numbers
# (exact in doubles below 2^53, so for n up to 18): counts[k + 1] is the
# number of permutations with k discordant pairs.
permutation_counts <- function(n) {
    counts <- 1
    for (k in 2:n) {
        wider <- numeric(length(counts) + k - 1)
        for (shift in 0:(k - 1)) wider[seq_along(counts) + shift] <- wider[seq_along(counts) + shift] + counts
        counts <- wider
    }
    counts
}

test_that("Kendall's exact p-values are the exact probabilities", {
    worst <- 0
    for (n in c(3, 8, 13, 16, 18)) {
        counts <- permutation_counts(n)
        total <- sum(counts)
        pairs <- n * (n - 1) / 2
        for (discordant in unique(round(c(0, 1, 2, pairs / 3, pairs / 2, pairs - 1, pairs)))) {
            s <- pairs - 2 * discordant
            greater <- sum(counts[1:(discordant + 1)]) / total
            less <- sum(counts[(discordant + 1):(pairs + 1)]) / total
            exact <- c(min(1, 2 * min(greater, less)), greater, less)
            for (side in 0:2) {
                ours <- .Call(duostat:::C_kendall_exact, n, s, side)
                worst <- max(worst, abs(ours - exact[side + 1]) / exact[side + 1])
            }
        }
    }
    expect_lt(worst, 1e-14)
    # On longley (16 untied pairs, 4 discordant), cor.test's two-sided and
    # greater p-values are off by about 3e-7 of themselves.
    counts <- permutation_counts(16)
    exact <- 2 * sum(counts[1:5]) / sum(counts)
    ours <- cor_test(longley$GNP, longley$Employed, method = "kendall")
    theirs <- cor.test(longley$GNP, longley$Employed, method = "kendall")
    expect_equal(unname(ours$statistic), 116)
    expect_lt(abs(ours$p.value / exact - 1), 1e-14)
    expect_gt(abs(theirs$p.value / exact - 1), 1e-7)
})

test_that("Spearman's exact distribution is every permutation's", {
    for (n in 2:7) {
        permutations <- as.matrix(expand.grid(rep(list(seq_len(n)), n)))
        permutations <- permutations[apply(permutations, 1, function(p) length(unique(p)) == n), , drop = FALSE]
        sums <- rowSums((permutations - matrix(seq_len(n), nrow(permutations), n, byrow = TRUE))^2)
        expected <- tabulate(sums + 1, nbins = n * (n * n - 1) / 3 + 1)
        expect_identical(duostat:::spearman_counts(n), as.numeric(expected), info = n)
    }
})

test_that("the formula interface is cor.test's", {
    frames <- list(
        list(~ mpg + wt, mtcars, NULL),
        list(~ Ozone + Temp, airquality, quote(Month > 6)),
        list(~ Fertility + Education, as.matrix(swiss), NULL))
    for (case in frames) {
        for (method in c("pearson", "kendall", "spearman")) {
            ours <- suppressWarnings(eval(bquote(cor_test(.(case[[1]]), data = .(case[[2]]), subset = .(case[[3]]),
                                                          method = .(method)))))
            theirs <- suppressWarnings(eval(bquote(cor.test(.(case[[1]]), data = .(case[[2]]), subset = .(case[[3]]),
                                                            method = .(method)))))
            expect_same_test(ours, theirs, info = paste(deparse(case[[1]]), method))
        }
    }
    expect_identical(cor_test(~ mpg + wt, data = mtcars)$data.name, "mpg and wt")
    expect_error(cor_test(~ Ozone + Temp, data = airquality, na.action = na.fail), "missing values")
    expect_error(cor_test(~ mpg, data = mtcars), "two variables")
    expect_error(cor_test(mpg ~ wt, data = mtcars), "one-sided formula")
})

test_that("the result prints as cor.test's", {
    x <- c(44.4, 45.9, 41.9, 53.3, 44.7, 44.1, 50.7, 45.2, 60.1)
    y <- c(2.6, 3.1, 2.5, 5.0, 3.6, 4.0, 5.2, 2.8, 3.8)
    for (method in c("pearson", "kendall", "spearman")) {
        expect_identical(capture.output(print(cor_test(x, y, method = method, alternative = "greater"))),
                         capture.output(print(cor.test(x, y, method = method, alternative = "greater"))))
    }
})

test_that("bad arguments and too few pairs are refused", {
    expect_error(cor_test(c(1, 2, NA), c(1, 2, 3)), "at least 3 complete pairs, not 2")
    expect_error(cor_test(c(1, NA), c(1, 2), method = "kendall"), "at least 2 complete pairs, not 1")
    expect_error(cor_test(1:4, 1:3), "same length")
    expect_error(cor_test(letters[1:4], 1:4), "x must be numeric")
    expect_error(cor_test(1:4, 1:4, conf.level = 2), "conf.level")
    expect_error(cor_test(1:4, 1:4, exact = NA), "exact must be")
    expect_error(cor_test(1:4, 1:4, continuity = "yes"), "continuity must be")
    expect_error(cor_test(1:4, 1:4, method = "tau"), "should be one of")
    # Beyond the engine's exact table the normal p-value, with a warning.
    long <- untied(.Call(duostat:::C_kendall_exact_limit) + 1, 5)
    expect_warning(beyond <- cor_test(long$x, long$y, method = "kendall", exact = TRUE), "at most")
    expect_same_test(beyond, cor.test(long$x, long$y, method = "kendall", exact = FALSE))
})
