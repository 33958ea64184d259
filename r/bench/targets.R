# The R package's speed targets, measured side by side in one R session:
#   Rscript r/bench/targets.R [ENGINE-LIBRARY] [KENDALL-COLUMNS]
# with the package installed (R_LIBS) and Python with NumPy ($PYTHON, by
# default /usr/bin/python3). ENGINE-LIBRARY, the native
# libduostat_engine.so, is timed through ctypes from Python for the rolling
# comparison (skipped without it). stats::cor(method = "kendall") counts
# every pair of rows, for minutes on 1,000 x 300: it is timed on the first
# KENDALL-COLUMNS columns (default 40) and scaled by the number of column
# pairs, which its cost is proportional to.
library(duostat)

arguments <- commandArgs(trailingOnly = TRUE)
engine <- if (length(arguments) >= 1) arguments[1] else ""
kendall_columns <- if (length(arguments) >= 2) as.integer(arguments[2]) else 40L

# The median elapsed time of `runs` evaluations of `expression`.
elapsed <- function(expression, runs = 5) {
    expression <- substitute(expression)
    frame <- parent.frame()
    median(vapply(seq_len(runs), function(i) system.time(eval(expression, frame))[["elapsed"]], numeric(1)))
}

cat(sprintf("duostat %s, R %s, %d cores\n", utils::packageVersion("duostat"), getRversion(),
            parallel::detectCores()))

set.seed(1)
rows <- 1000
columns <- 300
m <- matrix(stats::rnorm(rows * columns), rows, columns)
m[, 2 * seq_len(columns / 2)] <- round(m[, 2 * seq_len(columns / 2)] * 3)  # half the columns with ties

cat("\n## cor_matrix against stats::cor on 1,000 x 300 (seconds, median of runs)\n")
for (method in c("pearson", "spearman")) {
    ours <- elapsed(cor_matrix(m, method))
    theirs <- elapsed(stats::cor(m, method = method))
    cat(sprintf("%-8s  cor_matrix %.4f  stats::cor %.4f  ratio %.3f\n", method, ours, theirs, ours / theirs))
}
ours <- elapsed(cor_matrix(m, "kendall"))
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
    seconds <- elapsed(for (i in seq_len(calls)) f(x16, y16), runs = 3)
    cat(sprintf("%-8s  %.2f us\n", measure, seconds / calls * 1e6))
}

cat("\n## rolling over 1,000,000 positions at period 20 (seconds, median of 5 runs)\n")
count <- 1e6
x <- cumsum(stats::rnorm(count))
y <- 0.5 * x + cumsum(stats::rnorm(count))
python <- NULL
if (nzchar(engine) && file.exists(engine)) {
    series <- tempfile(fileext = ".bin")
    writeBin(c(x, y), series)
    script <- file.path(dirname(sub("^--file=", "", grep("^--file=", commandArgs(), value = TRUE))),
                        "rolling_python.py")
    interpreter <- Sys.getenv("PYTHON", if (file.exists("/usr/bin/python3")) "/usr/bin/python3" else "python3")
    lines <- system2(interpreter, c(script, engine, series, 20), stdout = TRUE)
    python <- stats::setNames(as.numeric(sub(".* ", "", lines)), sub(" .*", "", lines))
}
for (measure in c("pearson", "kendall", "spearman")) {
    ours <- elapsed(rolling(x, y, 20, measure))
    if (is.null(python)) {
        cat(sprintf("%-8s  rolling %.4f\n", measure, ours))
    } else {
        cat(sprintf("%-8s  rolling %.4f  Python (ctypes, DuostatRolling) %.4f  ratio %.2f\n", measure, ours,
                    python[[measure]], ours / python[[measure]]))
    }
}
