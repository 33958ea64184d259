# Rolling windows over many pairs of columns: every cell has the bits of
# rolling() for its two columns, in every layout and under every policy;
# times are kept; bad input is refused.

# Four related columns with ties and missing values in different rows (some
# short windows of their five levels have no spread: the calls on them are
# run with their warning muffled).
pair_fixture <- function(rows = 45) {
    s <- related_series(rows, 5, seed = 11)
    t <- related_series(rows, 5, seed = 12)
    m <- cbind(p = s$x, q = s$y, r = t$x, s = -t$y)
    m[c(9, 10), "q"] <- NA
    m[rows %/% 2 + 1, "r"] <- NaN
    m
}

# Every cell [, a, b] of `values` against rolling(columns a, b).
expect_cells_as_rolling <- function(values, x, y, period, ...) {
    for (a in seq_len(ncol(x))) {
        for (b in seq_len(ncol(y))) {
            expect_identical(unname(values[, a, b]), suppressWarnings(rolling(x[, a], y[, b], period, ...)),
                             info = sprintf("cell (%d, %d) of %s", a, b, deparse1(list(...))))
        }
    }
}

test_that("every pair of columns has the bits of rolling() for it", {
    m <- pair_fixture()
    for (measure in names(window_functions)) {
        for (policy in c("propagate", "omit", "library")) {
            for (case in list(list(min_periods = 7, newest_first = FALSE), list(min_periods = 3, newest_first = TRUE))) {
                values <- suppressWarnings(rolling_cor(m, 7, measure, missing = policy,
                                                       min_periods = case$min_periods,
                                                       newest_first = case$newest_first))
                expect_identical(dim(values), c(45L, 4L, 4L))
                expect_cells_as_rolling(values, m, m, 7, measure = measure, missing = policy,
                                        min_periods = case$min_periods, newest_first = case$newest_first)
            }
        }
        output <- utils::tail(library_outputs(measure), 1)
        expect_cells_as_rolling(suppressWarnings(rolling_cor(m, 6, measure, output = output)), m, m, 6,
                                measure = measure, output = output)
    }
    expect_cells_as_rolling(suppressWarnings(rolling_cor(m, 6, "kendall", output = "tie_corrected_z")), m, m, 6,
                            measure = "kendall", output = "tie_corrected_z")
})

test_that("each column of x against each of y's", {
    m <- pair_fixture()
    other <- cbind(u = m[, "p"] * 2 + 1, v = rev(m[, "s"]))
    for (measure in names(window_functions)) {
        values <- suppressWarnings(rolling_cor(m, 8, measure, y = other, missing = "omit", min_periods = 4))
        expect_identical(dimnames(values)[2:3], list(colnames(m), colnames(other)))
        expect_cells_as_rolling(values, m, other, 8, measure = measure, missing = "omit", min_periods = 4)
    }
    # A vector is one column, as a data frame's columns are columns.
    single <- suppressWarnings(rolling_cor(as.data.frame(m), 5, "kendall", y = other[, "v"]))
    expect_identical(dim(single), c(45L, 4L, 1L))
    expect_cells_as_rolling(single, m, other[, "v", drop = FALSE], 5, measure = "kendall")
})

test_that("a pair without spread is NaN with one warning, and the library's value on request", {
    m <- cbind(a = c(1, 2, 3, 4, 5, 6, 7, 8), b = c(1, 1, 1, 1, 2, 3, 5, 4), c = c(2, 1, 4, 3, 6, 5, 8, 7))
    expect_warning(values <- rolling_cor(m, 4, "spearman"), "^the standard deviation is zero$")
    expect_identical(which(is.nan(values[, "b", "c"])), 4L)
    expect_identical(which(is.nan(values[, "a", "c"])), integer(0))
    expect_identical(expect_silent(rolling_cor(m, 4, rules = "library"))[4, "a", "b"], 0)
})

test_that("the long form holds the array's cells with their times and names", {
    m <- pair_fixture(12)
    wide <- rolling_cor(m, 4, "spearman")
    long <- rolling_cor(m, 4, "spearman", format = "long")
    expect_identical(names(long), c("index", "x", "y", "value"))
    expect_identical(long$value, as.vector(wide))
    cell <- long$x == "r" & long$y == "p"
    expect_identical(long$value[cell], unname(wide[, "r", "p"]))
    expect_identical(long$index[cell], 1:12)
    unnamed <- rolling_cor(unname(m[, 1:2]), 4, format = "long")
    expect_identical(unique(paste(unnamed$x, unnamed$y)), c("x1 x1", "x2 x1", "x1 x2", "x2 x2"))
})

test_that("ts, zoo and xts series keep their times", {
    stocks <- stats::window(EuStockMarkets, end = stats::time(EuStockMarkets)[50])
    values <- rolling_cor(stocks, 10, "kendall")
    expect_identical(attr(values, "index"), as.numeric(stats::time(stocks)))
    expect_identical(dimnames(values)[[1]], as.character(stats::time(stocks)))
    expect_cells_as_rolling(values, unclass(stocks), unclass(stocks), 10, measure = "kendall")
    plain <- rolling_cor(matrix(as.vector(stocks), 50), 10, "kendall")
    expect_identical(as.vector(values), as.vector(plain))
    long <- rolling_cor(stocks, 10, "kendall", format = "long")
    expect_identical(long$index[1:50], as.numeric(stats::time(stocks)))

    skip_if_not_installed("xts")
    days <- as.Date("2024-01-01") + 0:49
    series <- xts::xts(unclass(stocks)[, 1:3], order.by = days)
    values <- rolling_cor(series, 10, y = zoo::zoo(unclass(stocks)[, 4], days))
    expect_identical(attr(values, "index"), zoo::index(series))
    expect_identical(as.numeric(attr(values, "index")), as.numeric(days))
    expect_identical(dimnames(values)[[1]][50], "2024-02-19")
    expect_cells_as_rolling(values, unclass(stocks)[, 1:3], unclass(stocks)[, 4, drop = FALSE], 10)
    expect_identical(rolling_cor(series, 10, format = "long")$index[1:50], days)
})

test_that("a missing value under raise and bad input are refused with a clear message", {
    m <- pair_fixture(20)
    six <- cbind(a = c(1, 2, 3, 4, 5, 6), b = c(2, 1, 4, 3, 6, 5))
    cases <- list(
        list(quote(rolling_cor(m, 5, missing = "raise")), "column 2 of x has a missing value .* at row 9"),
        list(quote(rolling_cor(m[, c(1, 3)], 5, y = m[, 2], missing = "raise")), "column 1 of y .* at row 9"),
        list(quote(rolling_cor(six, 1)), "period must be 2 or more, not 1"),
        list(quote(rolling_cor(six, 3, min_periods = 4)), "min_periods must be between 1 and the period \\(3\\)"),
        list(quote(rolling_cor(six, 3, y = 1:5)), "x and y must have as many rows, not 6 and 5"),
        list(quote(rolling_cor(data.frame(a = 1:6, b = letters[1:6]), 3)), "column \"b\" is character"),
        list(quote(rolling_cor(letters, 3)), "x must be a numeric matrix"),
        list(quote(rolling_cor(six, 3, "tau")), "unknown measure 'tau'"),
        list(quote(rolling_cor(six, 3, output = "all")), "unknown output 'all'"),
        list(quote(rolling_cor(six, 3, format = "wide")), "'arg' should be one of"),
        list(quote(rolling_cor(six, 3, threads = -1)), "threads must be 0 \\(every core the process may use\\) or more, not -1")
    )
    for (case in cases) expect_error(eval(case[[1]]), case[[2]], info = deparse(case[[1]]))
    # Empty series give an empty array of the columns' shape.
    expect_identical(dim(rolling_cor(six[0, ], 3)), c(0L, 2L, 2L))
})
