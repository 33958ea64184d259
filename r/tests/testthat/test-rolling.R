# Rolling windows: each value is the trailing window's, in time order or
# the host's, with min_periods, the missing-value policies, every output at
# once, the series classes, and bad input.

# The trailing window at each row as one window call: the rows up to row i
# read backward from it, as rolling reads them.
trailing <- function(f, x, y, period, i, ...) {
    f(x[seq_len(i)], y[seq_len(i)], period = period, x_forward = FALSE, y_forward = FALSE, ...)
}

test_that("each value is the window that ends at its row", {
    s <- related_series(40, 6)
    period <- 7
    for (measure in names(window_functions)) {
        f <- window_functions[[measure]]
        for (output in library_outputs(measure)) {
            values <- rolling(s$x, s$y, period, measure, output = output, min_periods = 2)
            expect_length(values, 40)
            expect_true(is.na(values[1]))
            expected <- vapply(2:40, function(i) trailing(f, s$x, s$y, period, i, output = output), numeric(1))
            expect_identical(values[-1], expected, info = sprintf("%s output %d", measure, output))
        }
    }
})

test_that("the host's order gives the same windows newest first", {
    s <- related_series(30, 5, seed = 3)
    for (measure in names(window_functions)) {
        time_order <- rolling(s$x, s$y, 6, measure, min_periods = 3)
        host_order <- rolling(rev(s$x), rev(s$y), 6, measure, min_periods = 3, newest_first = TRUE)
        expect_identical(host_order, rev(time_order))
        # The window at element i holds elements i .. i + 5.
        expect_identical(host_order[4], window_functions[[measure]](rev(s$x), rev(s$y), period = 6, shift = 3))
        # Short of complete pairs newest first too: NA at the same windows.
        gappy <- s$x
        gappy[c(9, 20)] <- NA
        expect_identical(rolling(rev(gappy), rev(s$y), 6, measure, min_periods = 6, missing = "omit",
                                 newest_first = TRUE),
                         rev(rolling(gappy, s$y, 6, measure, min_periods = 6, missing = "omit")))
    }
})

test_that("min_periods sets where the values start", {
    s <- related_series(12)
    for (case in list(c(1, 1), c(2, 1), c(3, 2), c(5, 4), c(6, 5))) {
        values <- rolling(s$x, s$y, 6, min_periods = case[1])
        expect_identical(which(is.na(values)), seq_len(case[2]), info = sprintf("min_periods %d", case[1]))
    }
    expect_identical(rolling(s$x, s$y, 6), rolling(s$x, s$y, 6, min_periods = 6))
    # A period beyond the int range is the largest int: every window is the
    # series so far.
    expect_identical(rolling(s$x, s$y, 2^31, min_periods = 3), rolling(s$x, s$y, 12, min_periods = 3))
    expect_true(all(is.na(rolling(s$x, s$y, 2^31))))
})

test_that("missing values follow the policy in every window", {
    s <- related_series(20, 4, seed = 7)
    x <- s$x
    y <- s$y
    x[5] <- NA
    y[12] <- NaN
    period <- 4
    for (measure in names(window_functions)) {
        f <- window_functions[[measure]]
        # Short windows are NA, windows holding a missing value NaN.
        propagated <- rolling(x, y, period, measure)
        holding <- c(5:8, 12:15)
        expect_true(all(is.na(propagated[1:3]) & !is.nan(propagated[1:3])))
        expect_true(all(is.nan(propagated[holding])))
        free <- setdiff(4:20, holding)
        expect_identical(propagated[free], vapply(free, function(i) trailing(f, x, y, period, i), numeric(1)))

        # min_periods counts complete pairs: 3 of the 4 rows around each gap.
        omitted <- rolling(x, y, period, measure, min_periods = 3, missing = "omit")
        expect_identical(omitted[3:20],
                         vapply(3:20, function(i) trailing(f, x, y, period, i, missing = "omit"), numeric(1)))
        expect_identical(which(is.na(omitted)), 1:2)
        short <- rolling(x, y, period, measure, missing = "omit")
        expect_identical(which(is.na(short)), c(1:3, holding))
        expect_false(any(is.nan(short)))

        passed <- rolling(x, y, period, measure, missing = "library")
        expect_identical(passed[4:20],
                         vapply(4:20, function(i) trailing(f, x, y, period, i, missing = "library"), numeric(1)))
    }
    expect_error(rolling(x, y, period, missing = "raise"), "x has a missing value \\(NA or NaN\\) at position 5")
    expect_error(rolling(y, x, period, missing = "raise"), "y has a missing value .* at position 5")
})

test_that("a window without spread is NaN with one warning; short windows are NA", {
    x <- c(3, 1, 2, 2, 2, 2, 2, 5, 4, 6)
    y <- c(1, 2, 3, 4, 6, 5, 8, 7, 9, 10)
    for (measure in names(window_functions)) {
        expect_warning(values <- rolling(x, y, 4, measure), "^the standard deviation is zero$")
        expect_true(all(is.na(values[1:3]) & !is.nan(values[1:3])))
        # Rows 3 to 7 hold 2 alone: the windows ending at rows 6 and 7.
        expect_identical(which(is.nan(values)), c(6L, 7L), info = measure)
        expect_warning(host_order <- rolling(rev(x), rev(y), 4, measure, newest_first = TRUE), "standard deviation")
        expect_identical(host_order, rev(values))
        # The library's bits on request, without the warning.
        library <- expect_silent(rolling(x, y, 4, measure, rules = "library"))
        expect_identical(library[-(6:7)], values[-(6:7)], info = measure)
    }
    expect_identical(rolling(x, y, 4, rules = "library")[7], 0)
    # A window with a missing value is NaN, without spread or not, and
    # warns of nothing.
    expect_silent(rolling(replace(x, 6, NA), y, 4))
    expect_warning(rolling(replace(x, 6, NA), y, 4, missing = "omit", min_periods = 3), "standard deviation")
    # One warning however many windows, for every output at once too.
    expect_warning(rolling(rep(1, 20), 1:20, 3, "kendall", output = "all"), "standard deviation")
})

test_that("output = \"all\" gives every output from one pass, in the engine table's order", {
    s <- related_series(25, 5, seed = 11)
    for (measure in names(window_functions)) {
        outputs <- all_outputs(measure)
        all <- rolling(s$x, s$y, 5, measure, output = "all", min_periods = 3)
        expect_s3_class(all, "data.frame")
        expect_named(all, names(outputs))
        expect_equal(nrow(all), 25)
        for (name in names(outputs)) {
            expect_identical(all[[name]], rolling(s$x, s$y, 5, measure, output = outputs[[name]], min_periods = 3))
        }
    }
    expect_identical(utils::tail(names(all_outputs("kendall")), 1), "p_value")
    expect_true(all(names(library_outputs("kendall")) %in% names(all_outputs("kendall"))))
})

test_that("a ts, zoo or xts series gives the same class on the same times", {
    s <- related_series(10)
    plain <- rolling(s$x, s$y, 4)
    series <- ts(s$x, start = c(2001, 3), frequency = 12)
    values <- rolling(series, s$y, 4)
    expect_s3_class(values, "ts")
    expect_identical(stats::tsp(values), stats::tsp(series))
    expect_identical(as.vector(values), plain)
    all <- rolling(series, ts(s$y, start = c(2001, 3), frequency = 12), 4, output = "all")
    expect_s3_class(all, "mts")
    expect_identical(colnames(all), names(all_outputs("pearson")))

    skip_if_not_installed("zoo")
    days <- as.Date("2024-01-01") + 0:9
    series <- zoo::zoo(s$x, days)
    values <- rolling(series, zoo::zoo(s$y, days), 4)
    expect_s3_class(values, "zoo")
    expect_identical(zoo::index(values), zoo::index(series))
    expect_identical(as.vector(zoo::coredata(values)), plain)
    regular <- zoo::zooreg(s$x, start = 2001, frequency = 4)
    expect_identical(stats::frequency(rolling(regular, s$y, 4)), 4)

    skip_if_not_installed("xts")
    series <- xts::xts(s$x, days)
    values <- rolling(series, xts::xts(s$y, days), 4, output = "all")
    expect_s3_class(values, "xts")
    expect_identical(zoo::index(values), zoo::index(series))
    expect_identical(as.vector(values[, "coefficient"]), plain)
})

test_that("the number of threads does not change a value", {
    s <- related_series(3000, 12, seed = 5)
    for (measure in names(window_functions)) {
        one <- rolling(s$x, s$y, 30, measure, threads = 1)
        expect_identical(rolling(s$x, s$y, 30, measure, threads = 4), one)
        expect_identical(rolling(s$x, s$y, 30, measure), one)
    }
})

test_that("empty series give an empty result", {
    expect_identical(rolling(numeric(0), numeric(0), 3), numeric(0))
})

test_that("bad input is refused with a clear message", {
    six <- c(1, 2, 3, 4, 5, 6)
    cases <- list(
        list(quote(rolling(six, six, 1)), "period must be 2 or more, not 1"),
        list(quote(rolling(six, six)), "period"),
        list(quote(rolling(six, six, NA)), "period must be a number, not NA"),
        list(quote(rolling(six, six, -2^40)), "period must be a number from -2147483648 to 2147483647"),
        list(quote(rolling(six, six, 3, output = 7)), "unknown output 7; pearson's outputs are coefficient \\(0\\)"),
        list(quote(rolling(numeric(0), numeric(0), 3, output = 3)), "pearson has no output 3 \\(an output of kendall\\)"),
        list(quote(rolling(six, six, 3, min_periods = 0)), "min_periods must be between 1 and the period \\(3\\), not 0"),
        list(quote(rolling(six, six, 3, min_periods = 4)), "min_periods must be between 1 and the period \\(3\\), not 4"),
        list(quote(rolling(six, six[-1], 3)), "x and y must have the same length, not 6 and 5"),
        list(quote(rolling(six, as.character(six), 3)), "y must be numeric"),
        list(quote(rolling(six, six, 3, measure = "tau")), "unknown measure 'tau'"),
        list(quote(rolling(six, six, 3, output = "normal_score")), "an output of kendall"),
        list(quote(rolling(six, six, 3, missing = "skip")), "unknown missing[- a-z]* 'skip'"),
        list(quote(rolling(six, six, 3, newest_first = "yes")), "newest_first must be TRUE or FALSE"),
        list(quote(rolling(six, six, 3, threads = -1)), "threads must be 0 \\(every core the process may use\\) or more, not -1"),
        list(quote(rolling(six, six, 3, threads = 1.5)), "threads must be a whole number")
    )
    for (case in cases) expect_error(eval(case[[1]]), case[[2]], info = deparse(case[[1]]))
})

test_that("every kernel form this processor runs gives the same rolling values", {
    # The engine picks its kernel form once per process: each form runs in
    # an R process of its own, forced by DUOSTAT_ENGINE_KERNELS, and must
    # give this process's values bit for bit (which the tests above hold to
    # the per-window values).
    kernels <- .Call(duostat:::C_engine_kernels)
    expect_true(kernels$kernel %in% kernels$available)
    expect_true("scalar" %in% kernels$available)
    s <- related_series(400, 9, seed = 8)
    s$x[c(30, 31, 250)] <- NA
    compute <- function(s) {
        lapply(c("pearson", "kendall", "spearman"), function(measure) {
            list(duostat::rolling(s$x, s$y, 25, measure, output = "all", min_periods = 4),
                 duostat::rolling(s$x, s$y, 25, measure, output = "all", min_periods = 4, missing = "omit"),
                 duostat::rolling(rev(s$x), rev(s$y), 7, measure, min_periods = 3, newest_first = TRUE))
        })
    }
    expected <- compute(s)
    input <- tempfile(fileext = ".rds")
    output <- tempfile(fileext = ".rds")
    script <- tempfile(fileext = ".R")
    saveRDS(s, input)
    writeLines(c(paste("compute <-", paste(deparse(compute), collapse = "\n")),
                 "arguments <- commandArgs(TRUE)",
                 "values <- compute(readRDS(arguments[1]))",
                 "saveRDS(list(kernel = .Call(duostat:::C_engine_kernels)$kernel, values = values), arguments[2])"),
               script)
    saved <- Sys.getenv(c("DUOSTAT_ENGINE_KERNELS", "R_LIBS", "R_TESTS"), unset = NA)
    on.exit({
        for (name in names(saved)) {
            if (is.na(saved[[name]])) Sys.unsetenv(name) else do.call(Sys.setenv, as.list(saved[name]))
        }
    })
    Sys.setenv(R_LIBS = paste(.libPaths(), collapse = .Platform$path.sep), R_TESTS = "")
    for (form in kernels$available) {
        Sys.setenv(DUOSTAT_ENGINE_KERNELS = form)
        unlink(output)
        status <- system2(file.path(R.home("bin"), "Rscript"), c("--vanilla", shQuote(script), shQuote(input),
                                                                 shQuote(output)))
        expect_identical(status, 0L, info = form)
        if (status != 0L) next
        result <- readRDS(output)
        expect_identical(result$kernel, form)
        expect_identical(result$values, expected, info = form)
    }
})
