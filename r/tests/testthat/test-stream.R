# Streams: the rows pushed one at a time or in chunks give rolling()'s
# values over the whole series, NA and NaN alike; the state survives
# saveRDS() and copies; bad input is refused in the engine's words.

# A series with ties, a flat stretch and missing values in both columns.
gappy_series <- function(count, seed) {
    s <- related_series(count, 6, seed = seed)
    s$x[c(5, 31, 32, 33, 60)] <- NA
    s$y[c(12, 33, 70)] <- NaN
    s$x[80:95] <- 2
    s
}

# The values of `stream` for the rows of s pushed in chunks of the given
# sizes (1 for row by row), bound into one vector or data frame.
pushed <- function(stream, s, sizes) {
    ends <- cumsum(sizes)
    parts <- Map(function(first, last) push(stream, s$x[first:last], s$y[first:last]), c(1, head(ends, -1) + 1), ends)
    if (is.data.frame(parts[[1]])) {
        bound <- do.call(rbind, parts)
        rownames(bound) <- NULL
        return(bound)
    }
    unlist(parts)
}

# rolling()'s values for each output key, as a push gives them.
rolled <- function(s, period, measure, keys, ...) {
    columns <- lapply(keys, function(key) rolling(s$x, s$y, period, measure, output = key, ...))
    if (length(keys) == 1) return(columns[[1]])
    as.data.frame(stats::setNames(columns, keys))
}

test_that("a stream gives rolling()'s values row by row and in chunks", {
    s <- gappy_series(120, seed = 4)
    set.seed(9)
    chunks <- diff(c(0, sort(sample(119, 14)), 120))
    cases <- list(
        list("pearson", 10, 10, "propagate", "coefficient"),
        list("pearson", 12, 4, "omit", c("coefficient", "significance")),
        list("kendall", 9, 9, "propagate", c("coefficient", "tie_corrected_z", "p_value")),
        list("kendall", 15, 5, "omit", "all"),
        list("kendall", 6, 2, "library", "significance"),
        list("spearman", 11, 11, "omit", "coefficient"),
        list("spearman", 8, 3, "library", "all"),
        list("spearman", 200, 2, "propagate", "fisher_z"))
    for (case in c(lapply(cases, c, "library"), lapply(cases, c, "statistic"))) {
        names(case) <- c("measure", "period", "min_periods", "missing", "output", "rules")
        info <- paste(unlist(case), collapse = " ")
        make <- function() {
            duostat_stream(case$period, case$measure, case$output, min_periods = case$min_periods,
                           missing = case$missing, rules = case$rules)
        }
        stream <- make()
        # rolling() warns of the flat stretch under the statistic rules; a
        # stream does not (a live feed would warn at every row).
        expected <- suppressWarnings(rolled(s, case$period, case$measure, stream$outputs,
                                            min_periods = case$min_periods, missing = case$missing,
                                            rules = case$rules))
        expect_identical(pushed(stream, s, rep(1, 120)), expected, info = info)
        expect_identical(pushed(make(), s, chunks), expected, info = info)
        expect_identical(pushed(make(), s, 120), expected, info = info)
        expect_identical(stream_rows(stream), 120)
    }
})

test_that("\"all\" is every output of the measure in the table's order", {
    for (measure in c("pearson", "kendall", "spearman")) {
        table <- .Call(duostat:::C_engine_outputs)[[measure]]
        expect_identical(duostat_stream(5, measure, "all")$outputs, table$key)
    }
    # Several outputs give a data frame even for one row; one gives a number.
    expect_identical(dim(push(duostat_stream(3, output = c("coefficient", "fisher_z")), 1, 2)), c(1L, 2L))
    expect_identical(push(duostat_stream(3), 1, 2), NA_real_)
})

test_that("the statistic rules give NaN without spread and keep the library's values elsewhere", {
    s <- gappy_series(120, seed = 6)
    for (measure in c("pearson", "kendall", "spearman")) {
        statistic <- push(duostat_stream(8, measure, missing = "omit", min_periods = 4), s$x, s$y)
        library <- push(duostat_stream(8, measure, missing = "omit", min_periods = 4, rules = "library"), s$x, s$y)
        # Windows 87 to 95 hold x's flat stretch alone.
        expect_true(all(is.nan(statistic[87:95])), info = measure)
        expect_identical(statistic[-(87:95)], library[-(87:95)], info = measure)
    }
    # Pearson's r does not change when x is scaled by a power of two.
    s <- related_series(60, seed = 2)
    r <- push(duostat_stream(10), s$x, s$y)
    expect_identical(push(duostat_stream(10), s$x * 2^-600, s$y), r)
    expect_identical(push(duostat_stream(10), s$x * 2^700, s$y * 2^-500), r)
})

test_that("saveRDS() mid-stream and readRDS() go on with the same bits", {
    s <- gappy_series(120, seed = 5)
    file <- tempfile(fileext = ".rds")
    on.exit(unlink(file))
    for (measure in c("pearson", "kendall", "spearman")) {
        for (missing in c("omit", "propagate")) {
            stream <- duostat_stream(12, measure, c("coefficient", "significance"), min_periods = 6, missing = missing)
            first <- push(stream, s$x[1:70], s$y[1:70])
            saveRDS(stream, file)
            rest <- push(stream, s$x[71:120], s$y[71:120])
            loaded <- readRDS(file)
            expect_identical(stream_rows(loaded), 70)
            expect_identical(push(loaded, s$x[71:120], s$y[71:120]), rest, info = paste(measure, missing))
        }
    }
    # Serialization version 2 knows no ALTREP: the state is lost, and said so.
    lost <- unserialize(serialize(duostat_stream(4), NULL, version = 2))
    expect_error(push(lost, 1, 2), "version 2")
    # A changed byte of the snapshot is refused when read.
    stream <- duostat_stream(50, "kendall")
    push(stream, s$x, s$y)
    bytes <- serialize(stream, NULL)
    bytes[length(bytes) %/% 2] <- xor(bytes[length(bytes) %/% 2], as.raw(1))
    expect_error(unserialize(bytes), "not a valid snapshot")
})

test_that("a copy goes on alone, a reset is a new stream, names share one stream", {
    s <- related_series(60, seed = 8)
    stream <- duostat_stream(7, "spearman", min_periods = 3)
    push(stream, s$x[1:30], s$y[1:30])
    copy <- copy_stream(stream)
    same <- stream
    expected <- push(stream, s$x[31:60], s$y[31:60])
    expect_identical(stream_rows(same), 60)
    expect_identical(push(copy, s$x[31:60], s$y[31:60]), expected)
    reset(stream)
    expect_identical(stream_rows(stream), 0)
    expect_identical(push(stream, s$x, s$y), rolling(s$x, s$y, 7, "spearman", min_periods = 3))
    expect_output(print(stream), "spearman, period 7, min_periods 3.*rows pushed: 60")
})

test_that("streams are freed by the garbage collector", {
    s <- related_series(200, seed = 3)
    for (k in 1:50) {
        stream <- duostat_stream(100, "kendall", "all")
        push(stream, s$x, s$y)
        copy_stream(stream)
    }
    rm(stream)
    expect_no_error(invisible(gc(full = TRUE)))
    # The streams still held go on after a collection.
    kept <- duostat_stream(20, "kendall")
    push(kept, s$x[1:100], s$y[1:100])
    invisible(gc(full = TRUE))
    expect_identical(push(kept, s$x[101:200], s$y[101:200]), rolling(s$x, s$y, 20, "kendall")[101:200])
})

test_that("bad arguments are refused in the engine's words", {
    expect_error(duostat_stream(1), "period")
    expect_error(duostat_stream(5, "tau"), "unknown measure")
    expect_error(duostat_stream(5, "kendall", "slope"), "slope")
    expect_error(duostat_stream(5, min_periods = 6), "min_periods")
    expect_error(duostat_stream(5, missing = "drop"), "drop")
    expect_error(duostat_stream(5, rules = "loose"), "unknown rules")
    stream <- duostat_stream(5)
    expect_error(push(stream, 1:3, 1:2), "same length")
    expect_error(push(stream, "a", "b"), "numeric")
    # Under raise the rows before the missing one are taken.
    raising <- duostat_stream(3, missing = "raise")
    expect_error(push(raising, c(1, 2, NA, 4), c(1, 3, 2, 5)), "x has a missing value \\(NA or NaN\\) at position 3 \\(row 3 of the stream\\)")
    expect_identical(stream_rows(raising), 2)
    expect_identical(push(raising, 4, 5), rolling(c(1, 2, 4), c(1, 3, 5), 3)[3])
})
