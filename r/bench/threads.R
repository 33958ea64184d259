# The default number of threads against one thread, for rolling() and
# rolling_cor() from 100 to 10 million points:
#   Rscript r/bench/threads.R [PERIOD]
# with the package installed (R_LIBS); PERIOD defaults to 20. Each line is
# the median of the elapsed times of several calls with the default threads
# (the option duostat.threads unset, so the engine's default, which
# DUOSTAT_THREADS and taskset change) and with threads = 1, and their
# ratio: below 1 the default is faster.
library(duostat)

arguments <- commandArgs(trailingOnly = TRUE)
period <- if (length(arguments) > 0) as.integer(arguments[1]) else 20L
options(duostat.threads = NULL)

# The median elapsed time of `expression`, repeated until about a quarter
# of a second has passed (at least 3 runs, at most 201).
timed <- function(expression) {
    expression <- substitute(expression)
    frame <- parent.frame()
    times <- numeric(0)
    while (length(times) < 3 || (sum(times) < 0.25 && length(times) < 201)) {
        start <- Sys.time()
        eval(expression, frame)
        times <- c(times, as.numeric(Sys.time() - start, units = "secs"))
    }
    stats::median(times)
}

cat(sprintf("duostat %s, R %s, default threads %d (DUOSTAT_THREADS %s), period %d\n",
            utils::packageVersion("duostat"), getRversion(), duostat_threads(),
            Sys.getenv("DUOSTAT_THREADS", "unset"), period))
set.seed(1)
largest <- 1e7
x <- stats::rnorm(largest)
y <- 0.5 * x + stats::rnorm(largest)

cat("\n## rolling(x, y, period, measure): seconds a call, default and threads = 1\n")
cat(sprintf("%-8s %9s %11s %11s %6s\n", "measure", "points", "default", "one", "ratio"))
for (measure in c("pearson", "kendall", "spearman")) {
    for (n in 10^(2:7)) {
        a <- x[seq_len(n)]
        b <- y[seq_len(n)]
        default <- timed(rolling(a, b, period, measure))
        one <- timed(rolling(a, b, period, measure, threads = 1))
        cat(sprintf("%-8s %9.0f %11.6f %11.6f %6.2f\n", measure, n, default, one, default / one))
    }
}

cat("\n## rolling_cor(4 columns, period, measure): seconds a call\n")
cat(sprintf("%-8s %9s %11s %11s %6s\n", "measure", "rows", "default", "one", "ratio"))
for (measure in c("pearson", "kendall", "spearman")) {
    for (n in 10^(2:6)) {
        m <- cbind(x[seq_len(n)], y[seq_len(n)], x[n + seq_len(n)], y[n + seq_len(n)])
        default <- timed(rolling_cor(m, period, measure))
        one <- timed(rolling_cor(m, period, measure, threads = 1))
        cat(sprintf("%-8s %9.0f %11.6f %11.6f %6.2f\n", measure, n, default, one, default / one))
    }
}
