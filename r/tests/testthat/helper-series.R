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

# The library's outputs of a measure (numbers below 100).
library_outputs <- function(measure) {
    outputs <- duostat_outputs(measure)
    outputs[outputs < 100]
}

# Skips, visibly, a test of Kendall's engine statistics (outputs 100 to 102)
# on an engine built without them.
skip_without_kendall_statistics <- function() {
    available <- tryCatch({
        kendall(c(1, 2, 3, 4, 5, 6), c(1, 3, 2, 5, 4, 6), output = "tie_corrected_z")
        TRUE
    }, error = function(e) !grepl("does not compute", conditionMessage(e)))
    skip_if_not(available, "this engine does not compute Kendall's tie-corrected and exact statistics")
}

# The value of `code` with the option duostat.threads set to `value` (NULL
# unsets it), the option restored afterwards.
with_threads_option <- function(value, code) {
    old <- options(duostat.threads = value)
    on.exit(options(old))
    force(code)
}
