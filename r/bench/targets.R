# The R package's speed targets, measured side by side in one R session:
#   Rscript r/bench/targets.R [PYTHON-TARGET...] [KENDALL-COLUMNS]
# with the package installed (R_LIBS). Each PYTHON-TARGET, the Python
# package's wheel (build/native/python/duostat-*.whl) or the native
# libduostat_engine.so, is timed on the same series by rolling_python.py
# for the rolling comparison, with $PYTHON (by default /usr/bin/python3,
# which has NumPy). stats::cor(method = "kendall") counts every pair of
# rows, for minutes on 1,000 x 300: it is timed on the first
# KENDALL-COLUMNS columns (default 40) and scaled by the number of column
# pairs, which its cost is proportional to.
library(duostat)

arguments <- commandArgs(trailingOnly = TRUE)
numbers <- grepl("^[0-9]+$", arguments)
python_targets <- arguments[!numbers]
kendall_columns <- if (any(numbers)) as.integer(arguments[numbers][1]) else 40L

# The median over `runs` of the elapsed time of `times` evaluations of
# `expression`, divided by `times` (Sys.time counts microseconds here).
elapsed <- function(expression, runs = 5, times = 1) {
    expression <- substitute(expression)
    frame <- parent.frame()
    one <- function(i) {
        start <- Sys.time()
        for (k in seq_len(times)) eval(expression, frame)
        as.numeric(Sys.time() - start, units = "secs") / times
    }
    median(vapply(seq_len(runs), one, numeric(1)))
}

# The median elapsed time of `runs` single evaluations, each after a
# garbage collection (not timed), so that each result is written to memory
# that R has had back, as a Python result is written where the last one was.
single <- function(expression, runs = 21) {
    expression <- substitute(expression)
    frame <- parent.frame()
    one <- function(i) {
        invisible(gc(FALSE))
        start <- Sys.time()
        eval(expression, frame)
        as.numeric(Sys.time() - start, units = "secs")
    }
    median(vapply(seq_len(runs), one, numeric(1)))
}

cat(sprintf("duostat %s, R %s, %d cores\n", utils::packageVersion("duostat"), getRversion(),
            parallel::detectCores()))

set.seed(1)
rows <- 1000
columns <- 300
m <- matrix(stats::rnorm(rows * columns), rows, columns)
m[, 2 * seq_len(columns / 2)] <- round(m[, 2 * seq_len(columns / 2)] * 3)  # half the columns with ties

cat("\n## cor_matrix against stats::cor on 1,000 x 300 (seconds a call, median of 5 runs)\n")
for (method in c("pearson", "spearman")) {
    ours <- elapsed(cor_matrix(m, method), times = 20)
    theirs <- elapsed(stats::cor(m, method = method))
    cat(sprintf("%-8s  cor_matrix %.4f  stats::cor %.4f  ratio %.3f\n", method, ours, theirs, ours / theirs))
}
ours <- elapsed(cor_matrix(m, "kendall"), times = 5)
part <- m[, seq_len(kendall_columns)]
theirs_part <- elapsed(stats::cor(part, method = "kendall"), runs = 1)
pairs <- function(k) k * (k + 1) / 2
theirs <- theirs_part * pairs(columns) / pairs(kendall_columns)
cat(sprintf("kendall   cor_matrix %.4f  stats::cor %.1f (%.2f s on %d columns, scaled by pairs)  ratio 1/%.0f\n",
            ours, theirs, theirs_part, kendall_columns, theirs / ours))

cat("\n## one window of 16 values (microseconds per call, .Call included)\n")
x16 <- stats::rnorm(16)
y16 <- stats::rnorm(16)
calls <- 200000
for (measure in c("pearson", "kendall", "spearman")) {
    f <- get(measure)
    seconds <- median(replicate(3, system.time(for (i in seq_len(calls)) f(x16, y16))[["elapsed"]]))
    cat(sprintf("%-8s  %.2f us\n", measure, seconds / calls * 1e6))
}

cat("\n## rolling over 1,000,000 positions at period 20 (seconds a call: R single calls after a",
    "garbage collection, median of 21; R back to back and Python, median of 5 runs of 20 calls)\n")
count <- 1e6
x <- cumsum(stats::rnorm(count))
y <- 0.5 * x + cumsum(stats::rnorm(count))
series <- tempfile(fileext = ".bin")
writeBin(c(x, y), series)
script <- file.path(dirname(sub("^--file=", "", grep("^--file=", commandArgs(), value = TRUE))), "rolling_python.py")
interpreter <- Sys.getenv("PYTHON", if (file.exists("/usr/bin/python3")) "/usr/bin/python3" else "python3")
python <- lapply(python_targets, function(target) {
    lines <- system2(interpreter, c(script, target, series, 20, 5, 20), stdout = TRUE)
    stats::setNames(as.numeric(sub(".* ", "", lines)), sub(" .*", "", lines))
})
names(python) <- ifelse(grepl("\\.whl$", python_targets), "duostat.rolling (wheel)", "DuostatRolling (ctypes)")
# R gives each result fresh memory until its garbage collector runs, which
# back-to-back calls pay for in page faults; Python reuses the memory of the
# result it drops.
for (measure in c("pearson", "kendall", "spearman")) {
    after_gc <- single(rolling(x, y, 20, measure))
    back_to_back <- elapsed(rolling(x, y, 20, measure), times = 20)
    line <- sprintf("%-8s  rolling %.4f single, %.4f back to back", measure, after_gc, back_to_back)
    for (name in names(python)) {
        theirs <- python[[name]][[measure]]
        line <- paste0(line, sprintf("; %s %.4f (R / Python %.2f, %.2f)", name, theirs, after_gc / theirs,
                                     back_to_back / theirs))
    }
    cat(line, "\n")
}
