# A stream's push of one row through R against the whole-series run and
# against recomputing the newest window, per row, one output, one thread:
#   Rscript r/bench/stream.R [PERIOD] [ROWS]
# with the package installed (R_LIBS). Columns, in microseconds per row:
# push (one row per call), chunk (the rows in one push), rolling (rolling()
# over the whole series, per row) and window (the per-window function on
# the row's window, what a host that recomputes at every bar pays).
library(duostat)

arguments <- as.numeric(commandArgs(trailingOnly = TRUE))
period <- if (length(arguments) >= 1) arguments[1] else 500
rows <- if (length(arguments) >= 2) arguments[2] else 20000

set.seed(1)
x <- cumsum(stats::rnorm(rows + period))
y <- x + stats::rnorm(rows + period)
window_functions <- list(pearson = pearson, kendall = kendall, spearman = spearman)

microseconds <- function(seconds) sprintf("%.2f", seconds * 1e6 / rows)
timed <- function(expression) {
    start <- Sys.time()
    force(expression)
    as.numeric(Sys.time() - start, units = "secs")
}

cat(sprintf("period %g, %g rows after the first window, µs per row\n", period, rows))
cat("measure   push   chunk   rolling   window\n")
for (measure in names(window_functions)) {
    warm <- seq_len(period)
    later <- period + seq_len(rows)
    stream <- duostat_stream(period, measure)
    push(stream, x[warm], y[warm])
    one <- timed(for (i in later) push(stream, x[i], y[i]))
    stream <- duostat_stream(period, measure)
    push(stream, x[warm], y[warm])
    chunk <- timed(push(stream, x[later], y[later]))
    whole <- timed(rolling(x, y, period, measure, threads = 1))
    f <- window_functions[[measure]]
    sample <- later[seq(1, rows, length.out = min(rows, 2000))]
    window <- timed(for (i in sample) f(x[(i - period + 1):i], y[(i - period + 1):i])) * rows / length(sample)
    cat(sprintf("%-8s %6s %7s %9s %8s\n", measure, microseconds(one), microseconds(chunk),
                microseconds(whole * rows / (rows + period)), microseconds(window)))
}
