# The matrix: agreement with stats::cor, each cell the pair's window value,
# the shape and names of stats::cor, the use options, and bad input.

fixture_matrix <- function(rows = 40, levels = 6) {
    set.seed(21)
    base <- stats::rnorm(rows)
    m <- cbind(a = base, b = base + stats::rnorm(rows), c = -base + stats::rnorm(rows), d = stats::rnorm(rows))
    round(m * levels) / levels
}

test_that("coefficients agree with stats::cor and each cell is its pair's value", {
    m <- fixture_matrix()
    for (method in names(window_functions)) {
        result <- cor_matrix(m, method)
        expect_equal(result, cor(m, method = method), tolerance = 1e-12, info = method)
        significance <- cor_matrix(m, method, output = "significance")
        # The diagonal is r = 1's exactly, every other cell its pair's window.
        expect_identical(unname(diag(result)), rep(1, ncol(m)))
        expect_identical(unname(diag(significance)), rep(0, ncol(m)))
        for (a in seq_len(ncol(m))) {
            for (b in setdiff(seq_len(ncol(m)), a)) {
                expect_identical(result[a, b], window_functions[[method]](m[, a], m[, b]))
                expect_identical(significance[a, b],
                                 window_functions[[method]](m[, a], m[, b], output = "significance"))
            }
        }
    }
})

test_that("the result is shaped and named like stats::cor's", {
    m <- fixture_matrix(12)
    expect_identical(dimnames(cor_matrix(m)), dimnames(cor(m)))
    expect_null(dimnames(cor_matrix(unname(m))))
    frame <- as.data.frame(m)
    frame$e <- as.integer(round(frame$a * 3))
    frame$f <- frame$b > 0
    expect_equal(cor_matrix(frame, "spearman"), cor(frame, method = "spearman"), tolerance = 1e-12)
    expect_identical(dim(cor_matrix(m[, 1, drop = FALSE])), c(1L, 1L))
})

test_that("use handles missing values as stats::cor does", {
    m <- fixture_matrix(30)
    m[3, "b"] <- NA
    m[7, "c"] <- NaN
    m[8, "b"] <- NA
    for (method in names(window_functions)) {
        # A pair with a missing value is NaN (NA in stats::cor), the diagonal
        # too (where stats::cor puts 1).
        everything <- cor_matrix(m, method)
        off_diagonal <- row(m[1:4, ]) != col(m[1:4, ])
        expect_identical(is.nan(everything)[off_diagonal], is.na(cor(m, method = method))[off_diagonal])
        expect_identical(is.nan(diag(everything)), c(a = FALSE, b = TRUE, c = TRUE, d = FALSE))
        complete <- stats::complete.cases(m)
        expect_identical(cor_matrix(m, method, use = "complete.obs"), cor_matrix(m[complete, ], method))
        expect_identical(cor_matrix(m, method, use = "na.or.complete"), cor_matrix(m[complete, ], method))
        pairwise <- cor_matrix(m, method, use = "pairwise")
        expect_equal(pairwise, cor(m, method = method, use = "pairwise.complete.obs"), tolerance = 1e-12)
        expect_identical(pairwise["b", "c"], window_functions[[method]](m[, "b"], m[, "c"], missing = "omit"))
    }
    expect_error(cor_matrix(m, use = "all.obs"), "x has a missing value \\(NA or NaN\\) in row 3 of column 2")
    sparse <- cbind(a = c(1, NA, 3, NA), b = c(NA, 2, NA, 4), c = c(1, 2, 3, 4))
    expect_error(cor_matrix(sparse, use = "complete.obs"), "no complete row")
    expect_true(all(is.na(cor_matrix(sparse, use = "na.or.complete"))))
    # a and b share no row: NA (no value), not NaN.
    pairwise <- cor_matrix(sparse, use = "pairwise.complete.obs")
    expect_true(is.na(pairwise["a", "b"]) && !is.nan(pairwise["a", "b"]))
    expect_equal(pairwise["a", "c"], 1)
})

test_that("a column without spread is NaN with cor's warning, and the diagonal exactly 1", {
    m <- cbind(a = c(1, 2, 3, 4, 5, 6), b = rep(2, 6), c = c(2, 1, 4, 3, 6, 5) / 3)
    for (method in names(window_functions)) {
        expect_warning(statistic <- cor_matrix(m, method), "^the standard deviation is zero$")
        expect_true(all(is.nan(statistic["b", ])) && all(is.nan(statistic[, "b"])), info = method)
        expect_identical(diag(statistic)[c("a", "c")], c(a = 1, c = 1), info = method)
        significance <- suppressWarnings(cor_matrix(m, method, output = "significance"))
        expect_identical(diag(significance)[c("a", "c")], c(a = 0, c = 0))
        # The library's bits on request: no warning, and the library's values.
        library <- expect_silent(cor_matrix(m, method, rules = "library"))
        expect_identical(library["a", "c"], window_functions[[method]](m[, "a"], m[, "c"], rules = "library"))
    }
    # Pearson's r of a constant column is 0 under the library's rules.
    expect_identical(cor_matrix(m, rules = "library")["a", "b"], 0)
    # One warning per call, however many columns lack spread.
    warnings <- 0
    withCallingHandlers(cor_matrix(cbind(m, d = rep(1, 6)), "kendall"), warning = function(w) {
        warnings <<- warnings + 1
        invokeRestart("muffleWarning")
    })
    expect_identical(warnings, 1)
    # A missing value is not a lack of spread.
    expect_silent(cor_matrix(cbind(a = c(1, NA, 3, 4), b = c(2, 1, 4, 3))))
})

test_that("the cross matrix is cor(x, y)'s, and method is matched as cor matches it", {
    m <- fixture_matrix(30)
    m[4, "c"] <- NA
    for (method in names(window_functions)) {
        for (use in c("everything", "complete.obs", "pairwise.complete.obs")) {
            cross <- cor_matrix(m[, 1:2], m[, 3:4], method = method, use = use)
            expect_equal(cross, cor(m[, 1:2], m[, 3:4], method = method, use = use), tolerance = 1e-12,
                         info = paste(method, use))
            # Each cell is its pair's value in the square matrix.
            expect_identical(cross, cor_matrix(m, method = method, use = use)[1:2, 3:4], info = paste(method, use))
        }
        expect_identical(cor_matrix(m, method = substr(method, 1, 1)), cor_matrix(m, method = method))
    }
    expect_identical(dimnames(cor_matrix(m, m[, "a"])), dimnames(cor(m, m[, "a"])))
    expect_error(cor_matrix(m, m[1:5, ]), "as many rows, not 30 and 5")
    expect_error(cor_matrix(m, method = "tau"), "should be one of")
})

test_that("the number of threads does not change a value", {
    set.seed(4)
    m <- matrix(round(stats::rnorm(200 * 12) * 4), 200, 12)
    for (method in names(window_functions)) {
        expect_identical(cor_matrix(m, method, threads = 3), cor_matrix(m, method, threads = 1))
    }
})

test_that("bad input is refused with a clear message", {
    m <- fixture_matrix(8)
    cases <- list(
        list(quote(cor_matrix(1:10)), "x must be a numeric matrix or a data frame"),
        list(quote(cor_matrix(matrix(letters[1:6], 3))), "x must be a numeric matrix"),
        list(quote(cor_matrix(data.frame(a = 1:3, b = c("x", "y", "z")))), "column \"b\" is character"),
        list(quote(cor_matrix(m, "tau")), "should be one of"),
        list(quote(cor_matrix(m, use = "some")), "use must be one of"),
        list(quote(cor_matrix(m, output = "all")), "unknown output 'all'"),
        list(quote(cor_matrix(m, threads = -2)), "threads must be 0 \\(every core the process may use\\) or more, not -2"),
        list(quote(cor_matrix(m[, 0], threads = -1)), "threads must be 0 .* not -1")
    )
    for (case in cases) expect_error(eval(case[[1]]), case[[2]], info = deparse(case[[1]]))
})
