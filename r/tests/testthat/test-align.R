# Timed series (ts, zoo, xts) paired by time as merge() pairs them, in every
# function that takes two series; plain vectors by position.

test_that("zoo series are paired on the union of their times", {
    skip_if_not_installed("zoo")
    s <- related_series(30, seed = 5)
    days <- as.Date("2024-03-01") + 0:29
    cases <- list(
        "shifted by three days" = list(x = zoo::zoo(s$x, days), y = zoo::zoo(s$y, days + 3)),
        "partly overlapping" = list(x = zoo::zoo(s$x[1:20], days[1:20]), y = zoo::zoo(s$y[6:30], days[6:30])),
        "y on every other day" = list(x = zoo::zoo(s$x, days), y = zoo::zoo(s$y[c(TRUE, FALSE)], days[c(TRUE, FALSE)])))
    for (case in names(cases)) {
        x <- cases[[case]]$x
        y <- cases[[case]]$y
        merged <- merge(x, y, all = TRUE)
        mx <- as.vector(zoo::coredata(merged[, 1]))
        my <- as.vector(zoo::coredata(merged[, 2]))
        for (measure in names(window_functions)) {
            info <- paste(case, measure)
            values <- rolling(x, y, 5, measure, missing = "omit", min_periods = 3)
            expect_s3_class(values, "zoo")
            expect_identical(zoo::index(values), zoo::index(merged), info = info)
            expect_identical(as.vector(zoo::coredata(values)),
                             rolling(mx, my, 5, measure, missing = "omit", min_periods = 3), info = info)
            expect_identical(window_functions[[measure]](x, y, missing = "omit"),
                             window_functions[[measure]](mx, my, missing = "omit"), info = info)
        }
        ours <- cor_test(x, y, method = "kendall")
        theirs <- cor.test(mx, my, method = "kendall")
        expect_equal(ours[c("statistic", "p.value", "estimate")], theirs[c("statistic", "p.value", "estimate")],
                     tolerance = 1e-12, info = case)
    }
    # Every column of x against y, paired by time.
    m <- zoo::zoo(cbind(a = s$x, b = -s$x), days)
    y <- zoo::zoo(s$y[4:30], days[4:30])
    pairs <- rolling_cor(m, 5, y = y, min_periods = 5)
    expect_identical(unname(pairs[, "b", 1]), as.vector(zoo::coredata(rolling(m[, "b"], y, 5))))
})

test_that("an xts series keeps its class and time zone, and a repeated time is an error", {
    skip_if_not_installed("xts")
    s <- related_series(12, seed = 2)
    times <- as.POSIXct("2024-05-01 09:30", tz = "America/New_York") + 60 * (0:11)
    x <- xts::xts(s$x, times)
    y <- xts::xts(s$y[3:12], times[3:12] + 120)
    values <- rolling(x, y, 4, "spearman", missing = "omit", min_periods = 2)
    expect_s3_class(values, "xts")
    expect_identical(xts::tzone(values), "America/New_York")
    merged <- merge(x, y)
    expect_identical(zoo::index(values), zoo::index(merged))
    expect_identical(as.vector(values), rolling(as.vector(merged[, 1]), as.vector(merged[, 2]), 4, "spearman",
                                                missing = "omit", min_periods = 2))
    # (zoo itself warns of a repeated time.)
    repeated <- suppressWarnings(zoo::zoo(1:4, as.Date("2024-01-01") + c(0, 1, 1, 2)))
    expect_error(rolling(repeated, zoo::zoo(1:3, as.Date("2024-01-01") + 0:2), 2),
                 "x has the time 2024-01-02 more than once")
    expect_error(pearson(zoo::zoo(1:3, as.Date("2024-01-01") + 0:2), repeated),
                 "y has the time 2024-01-02 more than once")
})

test_that("ts series are paired by time, plain vectors by position", {
    s <- related_series(20, seed = 7)
    x <- ts(s$x, start = c(2001, 1), frequency = 4)
    y <- ts(s$y[1:16], start = c(2002, 1), frequency = 4)
    values <- rolling(x, y, 4, missing = "omit", min_periods = 3)
    expect_s3_class(values, "ts")
    expect_identical(stats::tsp(values), stats::tsp(x))
    aligned_y <- c(rep(NA, 4), s$y[1:16])
    expect_identical(as.vector(values), rolling(s$x, aligned_y, 4, missing = "omit", min_periods = 3))
    expect_identical(cor_test(x, y)$estimate, cor_test(s$x, aligned_y)$estimate)
    # A series without times is paired by position, and the lengths must agree.
    expect_identical(as.vector(rolling(x, s$y, 4)), rolling(s$x, s$y, 4))
    expect_error(rolling(s$x, s$y[1:19], 4), "same length, not 20 and 19")
    expect_error(rolling(x, ts(s$y, frequency = 12), 4), "frequency|frequencies|non-intersecting")
})
