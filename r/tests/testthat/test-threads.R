# The default number of threads: the option duostat.threads reaches every
# function, a wrong value is blamed on the option, and without it the
# engine's own default (capped by DUOSTAT_THREADS) is what a call uses.

test_that("the option is every function's default, and the argument wins over it", {
    s <- related_series(4000, 10, seed = 2)
    m <- cbind(s$x, s$y, s$x - s$y)
    runs <- list(
        rolling = function(...) rolling(s$x, s$y, 40, "kendall", ...),
        rolling_cor = function(...) rolling_cor(m, 40, "spearman", ...),
        cor_matrix = function(...) cor_matrix(m, "kendall", ...)
    )
    for (name in names(runs)) {
        engine_default <- with_threads_option(NULL, runs[[name]]())
        with_threads_option(1, {
            expect_identical(runs[[name]](), engine_default, info = name)
            expect_identical(duostat_threads(), 1L)
        })
        for (wrong in list(0, -2, 1.5, Inf, NA, "2", c(2, 3), TRUE)) {
            with_threads_option(wrong, {
                expect_error(runs[[name]](), "option duostat.threads must be a whole number from 1 on",
                             info = paste(name, deparse(wrong)))
                # An explicit argument does not read the option.
                expect_identical(runs[[name]](threads = 3), engine_default, info = name)
                expect_identical(runs[[name]](threads = NULL), engine_default, info = name)
            })
        }
    }
    with_threads_option(TRUE, expect_error(duostat_threads(), "option duostat.threads .*, not TRUE"))
})

test_that("without the option the engine's default applies, capped by DUOSTAT_THREADS", {
    skip_on_os("windows")
    # The engine reads its default once per process: each count in a fresh R.
    rscript <- file.path(R.home("bin"), "Rscript")
    threads_under <- function(cap, command = rscript, prefix = character(0)) {
        script <- "cat(duostat::duostat_threads())"
        environment <- c(paste0("R_LIBS=", paste(.libPaths(), collapse = .Platform$path.sep)),
                         paste0("DUOSTAT_THREADS=", cap))
        as.integer(system2(command, c(prefix, "-e", shQuote(script)), stdout = TRUE, env = environment))
    }
    uncapped <- threads_under("")
    expect_identical(with_threads_option(NULL, duostat_threads()), threads_under(Sys.getenv("DUOSTAT_THREADS")))
    expect_gte(uncapped, 1L)
    expect_identical(threads_under("1"), 1L)
    expect_identical(threads_under("2"), min(2L, uncapped))
    expect_identical(threads_under("0"), uncapped)

    # One processor in the affinity mask: one thread.
    status <- if (file.exists("/proc/self/status")) readLines("/proc/self/status") else character(0)
    allowed <- grep("^Cpus_allowed_list:", status, value = TRUE)
    skip_if(Sys.which("taskset") == "" || length(allowed) == 0, "no taskset or no affinity list")
    first <- sub("^Cpus_allowed_list:[[:space:]]*([0-9]+).*", "\\1", allowed)
    expect_identical(threads_under("", "taskset", c("-c", first, rscript)), 1L)
})
