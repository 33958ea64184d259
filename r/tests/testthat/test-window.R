# One window: values worked out by hand, agreement with base R where the
# definitions agree, the window's arguments, outputs, missing values and
# bad input.

test_that("windows worked out by hand give their values", {
    x <- c(1, 2, 3, 4, 5, 6)
    y <- c(1, 3, 2, 5, 4, 6)
    cases <- list(
        # r = sxy / sqrt(sxx syy) = 15.5 / 17.5
        list(pearson, x, y, list(), 31 / 35),
        # 13 concordant and 2 discordant pairs of 15: S = 11
        list(kendall, x, y, list(), 11 / 15),
        # tau-b with one tie in each series: S = 13, 14 untied pairs in each
        list(kendall, c(1, 2, 2, 4, 5, 6), c(1, 3, 2, 5, 5, 6), list(), 13 / 14),
        # 1 - 6 D / (n^3 - n) with D = 8, n = 10
        list(spearman, 1:10, c(1, 3, 2, 5, 4, 7, 6, 9, 8, 10), list(), 1 - 48 / 990),
        list(spearman, 1:10, c(1, 3, 2, 5, 4, 7, 6, 9, 8, 10), list(output = "squared_rank_diff_sum"), 8),
        list(spearman, 1:10, c(1, 3, 2, 5, 4, 7, 6, 9, 8, 10), list(output = "expected_squared_rank_diff_sum"), 165),
        # (D - E) / sqrt(V): (8 - 165) / sqrt(9 * 10 * 10 * 11 * 11 / 36 ... ) = -157 / 55
        list(spearman, 1:10, c(1, 3, 2, 5, 4, 7, 6, 9, 8, 10), list(output = "squared_rank_diff_z"), -157 / 55),
        # windows 3:7 and 2, 5, 4, 7, 6: D = 4 of n = 5
        list(spearman, 1:10, c(1, 3, 2, 5, 4, 7, 6, 9, 8, 10), list(shift = 2, period = 5), 0.8),
        # Fisher's z of r: atanh
        list(pearson, x, y, list(output = "fisher_z"), atanh(31 / 35)),
        # x against y read backward: 6 5 4 3 2 1 against 1 .. 6
        list(pearson, x, x, list(y_forward = FALSE), -1),
        # three values, computed as inside a longer array (never a guard value)
        list(pearson, c(1, 2, 3), c(1, 3, 2), list(), 0.5),
        list(kendall, c(1, 2, 3), c(1, 3, 2), list(), 1 / 3),
        list(spearman, c(1, 2, 3), c(1, 3, 2), list(), 0.5),
        list(pearson, c(1, 2), c(2, 1), list(), -1)
    )
    for (case in cases) {
        value <- do.call(case[[1]], c(list(case[[2]], case[[3]]), case[[4]]))
        expect_equal(value, case[[5]], tolerance = 1e-14)
    }
})

test_that("coefficients agree with stats::cor and Pearson's p with cor.test", {
    for (levels in c(Inf, 6)) {
        for (count in c(3, 7, 30, 200)) {
            s <- related_series(count, levels, seed = count)
            for (method in names(window_functions)) {
                expect_equal(window_functions[[method]](s$x, s$y), cor(s$x, s$y, method = method),
                             tolerance = 1e-12, info = sprintf("%s, %d values, levels %g", method, count, levels))
            }
            if (count > 3) {
                expect_equal(pearson(s$x, s$y, output = "significance"), cor.test(s$x, s$y)$p.value,
                             tolerance = 1e-9)
            }
        }
    }
})

test_that("period, shift and the directions select the window", {
    s <- related_series(20, 8)
    for (f in window_functions) {
        expect_identical(f(s$x, s$y, period = 5, shift = 2), f(s$x[3:7], s$y[3:7]))
        expect_identical(f(s$x, s$y, period = 50), f(s$x, s$y))
        expect_identical(f(s$x, s$y, shift = 15), f(s$x[16:20], s$y[16:20]))
        expect_identical(f(s$x, s$y, period = 6, shift = 1, x_forward = FALSE),
                         f(rev(s$x)[2:7], s$y[2:7]))
        expect_identical(f(s$x, s$y, period = 6, x_forward = FALSE, y_forward = FALSE),
                         f(rev(s$x)[1:6], rev(s$y)[1:6]))
    }
})

test_that("every output of the engine's table is found by its names and its number", {
    # The engine's table, which R's names come from: a new output in it
    # must reach every R function by name with no edit to the package.
    table <- .Call(duostat:::C_engine_outputs)
    expect_setequal(names(table), names(window_functions))
    s <- related_series(12, 5)
    for (measure in names(table)) {
        f <- window_functions[[measure]]
        outputs <- table[[measure]]
        expect_identical(duostat_outputs(measure), stats::setNames(outputs$number, outputs$key))
        values <- vapply(outputs$number, function(number) f(s$x, s$y, output = number), numeric(1))
        # Each number gives its own statistic (none is another's twin), but
        # Kendall's p_value, which is one of the tie-corrected or exact ones.
        distinct <- outputs$key != "p_value"
        expect_length(unique(values[distinct]), sum(distinct))
        for (k in seq_along(outputs$key)) {
            key <- outputs$key[k]
            for (spelling in c(key, toupper(key), gsub("_", "-", key), outputs$name[k])) {
                expect_identical(f(s$x, s$y, output = spelling), values[k], info = paste(measure, spelling))
            }
            expect_identical(f(s$x, s$y, output = as.double(outputs$number[k])), values[k])
        }
        # "all" is every output in the table's order.
        all <- rolling(s$x, s$y, 6, measure, output = "all")
        expect_named(all, outputs$key)
    }
})

test_that("numbers come in as doubles whatever their type", {
    expect_identical(pearson(1:8, c(2L, 1L, 4L, 3L, 6L, 5L, 8L, 7L)),
                     pearson(as.double(1:8), c(2, 1, 4, 3, 6, 5, 8, 7)))
    expect_identical(kendall(c(TRUE, FALSE, TRUE, TRUE, FALSE, TRUE), 1:6),
                     kendall(c(1, 0, 1, 1, 0, 1), 1:6))
    expect_identical(spearman(ts(1:7), matrix(c(3, 1, 2, 7, 5, 6, 4), ncol = 1)),
                     spearman(1:7, c(3, 1, 2, 7, 5, 6, 4)))
})

test_that("missing values follow the policy", {
    x <- c(1, NA, 3, 4, 5, 6, 7)
    y <- c(2, 1, 4, NaN, 6, 5, 8)
    complete <- !is.na(x) & !is.na(y)
    for (f in window_functions) {
        expect_true(is.nan(f(x, y)))
        expect_identical(f(x, y, missing = "omit"), f(x[complete], y[complete]))
        # Outside the window a missing value does not count.
        expect_identical(f(x, y, shift = 4), f(x[5:7], y[5:7]))
        expect_identical(f(x, y, period = 3, x_forward = FALSE, y_forward = FALSE), f(rev(x)[1:3], rev(y)[1:3]))
    }
    # The library counts a NaN as an untied pair of opposite order in Kendall's
    # tau: 10 concordant pairs, 5 with the NaN, of 15.
    expect_equal(kendall(c(1, NaN, 3, 4, 5, 6), 1:6, missing = "library"), 1 / 3, tolerance = 1e-15)
    expect_true(is.nan(pearson(c(1, NaN, 3, 4, 5, 6), 1:6, missing = "library")))
    expect_error(pearson(x, y, missing = "raise"), "x has a missing value \\(NA or NaN\\) at position 2")
    expect_error(pearson(y, x, missing = "raise", shift = 2), "x has a missing value .* at position 4")
    expect_error(pearson(c(NA, NA, NA, 4, NA), 1:5, missing = "omit"), "fewer than 2 complete pairs")
})

test_that("Pearson's values do not change when a series is scaled by a power of two", {
    s <- related_series(250, seed = 14)
    unscaled <- list(window = pearson(s$x, s$y), rolling = rolling(s$x, s$y, 20),
                     matrix = cor_matrix(cbind(x = s$x, y = s$y)), test = cor_test(s$x, s$y)[c("p.value", "conf.int")])
    for (k in c(-900, -500, -40, 40, 500, 900)) {
        x <- s$x * 2^k
        y <- s$y * 2^-k
        expect_identical(pearson(x, y), unscaled$window, info = k)
        expect_identical(pearson(x, y, output = "significance"), pearson(s$x, s$y, output = "significance"), info = k)
        expect_identical(rolling(x, y, 20), unscaled$rolling, info = k)
        expect_identical(cor_matrix(cbind(x, y)), unscaled$matrix, info = k)
        expect_identical(cor_test(x, y)[c("p.value", "conf.int")], unscaled$test, info = k)
    }
    # The library's r of tiny values is pulled towards 0 by its guard.
    expect_lt(abs(pearson(s$x * 2^-40, s$y * 2^-40, rules = "library")), abs(unscaled$window) / 2)
})

test_that("a window without spread is NaN with cor's warning, and the library's value on request", {
    for (f in window_functions) {
        expect_warning(value <- f(rep(2, 6), 1:6), "^the standard deviation is zero$")
        expect_true(is.nan(value))
        expect_warning(f(1:6, c(1, 2, 2, 2, 5, 6), period = 3, shift = 1), "standard deviation")
        expect_silent(f(1:6, c(1, 2, 2, 2, 5, 6), period = 3, shift = 2))
        # A missing or infinite value is not a lack of spread.
        expect_silent(f(c(2, 2, NA, 2), 1:4))
        expect_silent(f(c(2, 2, Inf, 2), 1:4, output = 0))
    }
    expect_true(is.nan(kendall(rep(2, 6), 1:6, rules = "library")))
    expect_identical(expect_silent(pearson(rep(2, 6), 1:6, rules = "library")), 0)
})

test_that("bad input is refused with a clear message", {
    six <- c(1, 2, 3, 4, 5, 6)
    cases <- list(
        list(quote(pearson(six, 1:5)), "x and y must have the same length, not 6 and 5"),
        list(quote(pearson(letters[1:6], six)), "x must be numeric .* not character"),
        list(quote(kendall(six, factor(six))), "y must be numeric .* not a factor"),
        list(quote(spearman(six, as.Date("2024-01-01") + 0:5)), "y must be numeric .* not a Date"),
        list(quote(pearson(matrix(1:12, 6), six)), "x must be one series .* not a 6 x 2 matrix"),
        list(quote(pearson(list(1, 2, 3, 4, 5, 6), six)), "x must be numeric .* not list"),
        list(quote(pearson(numeric(0), numeric(0))), "x and y are empty"),
        list(quote(pearson(1, 1)), "the window holds 1 pair .* at least 2 are needed"),
        list(quote(pearson(six, six, period = 1)), "period must be 2 or more"),
        list(quote(pearson(six, six, period = NA)), "period must be a number, not NA"),
        list(quote(pearson(six, six, period = 2.5)), "period must be a whole number"),
        list(quote(pearson(six, six, shift = 5)), "the window holds 1 pair \\(6 values, shift 5\\)"),
        list(quote(pearson(six, six, shift = 9)), "the window holds 0 pairs"),
        list(quote(pearson(six, six, shift = -1)), "shift must be 0 or more"),
        list(quote(pearson(six, six, shift = "1")), "shift must be one number"),
        list(quote(pearson(six, six, x_forward = NA)), "x_forward must be TRUE or FALSE"),
        list(quote(pearson(six, six, y_forward = c(TRUE, FALSE))), "y_forward must be TRUE or FALSE"),
        list(quote(pearson(six, six, output = "normal_score")), "pearson has no output 'normal_score' \\(an output of kendall\\)"),
        list(quote(kendall(six, six, output = 4)), "kendall has no output 4 \\(an output of spearman\\)"),
        list(quote(spearman(six, six, output = "bogus")), "unknown output 'bogus'; spearman's outputs are coefficient, "),
        list(quote(spearman(six, six, output = "all")), "unknown output 'all'"),
        list(quote(pearson(six, six, output = c("coefficient", "fisher_z"))), "output must be one name or one number"),
        list(quote(pearson(six, six, output = NA_real_)), "not NA"),
        list(quote(pearson(six, six, missing = "drop")), "unknown missing[- a-z]* 'drop'; the policies are propagate, omit, raise, library"),
        list(quote(duostat_outputs("tau")), "unknown measure 'tau'; the measures are pearson, kendall, spearman")
    )
    for (case in cases) expect_error(eval(case[[1]]), case[[2]], info = deparse(case[[1]]))
})

test_that("the engine's version is the package's", {
    expect_identical(.Call(duostat:::C_version), as.character(utils::packageVersion("duostat")))
})

test_that("Kendall's engine statistics are cor.test's tie-corrected and exact ones", {
    tied <- related_series(30, levels = 5, seed = 6)
    theirs <- cor.test(tied$x, tied$y, method = "kendall", exact = FALSE, continuity = FALSE)
    expect_equal(kendall(tied$x, tied$y, output = "tie_corrected_z"), unname(theirs$statistic), tolerance = 1e-12)
    expect_equal(kendall(tied$x, tied$y, output = "tie_corrected_significance"), theirs$p.value, tolerance = 1e-6)
    expect_true(is.nan(kendall(tied$x, tied$y, output = "exact_significance")))
    for (count in c(6, 13, 49)) {
        untied <- related_series(count, seed = count)
        expect_equal(kendall(untied$x, untied$y, output = 102),
                     cor.test(untied$x, untied$y, method = "kendall", exact = TRUE)$p.value, tolerance = 1e-9,
                     info = sprintf("%d values", count))
    }
    long <- related_series(50)
    expect_true(is.nan(kendall(long$x, long$y, output = "exact_significance")))
})
