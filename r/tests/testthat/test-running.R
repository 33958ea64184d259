# Pearson's running mode against library mode: within 1e-12 on ordinary
# data, NA and NaN where library mode has them, through rolling() and
# rolling_cor(); the other measures refuse it in the engine's words.

test_that("running mode agrees with library mode within 1e-12", {
    s <- related_series(3000)
    y <- s$y
    y[1500] <- NA
    for (missing in c("propagate", "omit")) {
        for (period in c(20, 500)) {
            running <- rolling(s$x, y, period, output = "all", min_periods = 5, missing = missing, mode = "running")
            library <- rolling(s$x, y, period, output = "all", min_periods = 5, missing = missing)
            expect_identical(is.na(running), is.na(library))
            expect_identical(is.nan(as.matrix(running)), is.nan(as.matrix(library)))
            expect_gt(sum(!is.na(running)), 2000)
            expect_lt(max(abs(as.matrix(running) - as.matrix(library)), na.rm = TRUE), 1e-12)
        }
    }
    m <- cbind(a = s$x, b = y, c = rev(s$x))
    running <- rolling_cor(m, 30, missing = "omit", mode = "running")
    library <- rolling_cor(m, 30, missing = "omit")
    expect_identical(is.na(running), is.na(library))
    expect_lt(max(abs(running - library), na.rm = TRUE), 1e-12)
})

test_that("running mode is Pearson's alone, in the engine's words", {
    s <- related_series(50)
    expect_error(rolling(s$x, s$y, 10, "kendall", mode = "running"),
                 "mode running is pearson's alone; kendall computes every window afresh (mode library)", fixed = TRUE)
    expect_error(rolling_cor(cbind(s$x, s$y), 10, "spearman", mode = "running"),
                 "mode running is pearson's alone; spearman", fixed = TRUE)
    expect_error(rolling(s$x, s$y, 10, mode = "fast"), "unknown mode 'fast'; the modes are library, running",
                 fixed = TRUE)
})
