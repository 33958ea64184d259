# Small fixtures shared by the tests.

# Two related series of `count` values with ties (values on a grid of
# `levels` steps; levels = Inf: no ties), from a fixed seed.
related_series <- function(count, levels = Inf, seed = 1) {
    set.seed(seed)
    x <- stats::rnorm(count)
    y <- 0.6 * x + stats::rnorm(count)
    if (is.finite(levels)) {
        x <- round(x * levels / 4)
        y <- round(y * levels / 4)
    }
    list(x = x, y = y)
}

# The measures by name, as functions.
window_functions <- list(pearson = pearson, kendall = kendall, spearman = spearman)

# The library's outputs of a measure (name: number), as the engine's table
# marks them.
library_outputs <- function(measure) {
    outputs <- .Call(duostat:::C_engine_outputs)[[measure]]
    stats::setNames(outputs$number[outputs$library], outputs$key[outputs$library])
}

# Every output of a measure (name: number), the library's and then the
# engine's statistics, in the engine table's order: what "all" gives.
all_outputs <- function(measure) {
    outputs <- .Call(duostat:::C_engine_outputs)[[measure]]
    stats::setNames(outputs$number, outputs$key)
}

# The value of `code` with the option duostat.threads set to `value` (NULL
# unsets it), the option restored afterwards.
with_threads_option <- function(value, code) {
    old <- options(duostat.threads = value)
    on.exit(options(old))
    force(code)
}
