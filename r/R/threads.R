#' The threads of the engine
#'
#' The number of threads that a call runs on when it does not name them.
#' Every function with a \code{threads} argument takes its default from the
#' option \code{duostat.threads}: a whole number from 1 on, or \code{NULL}
#' (unset) for the engine's own default. That is the number of processors
#' the R process may run on (its CPU affinity mask, no more than its cgroup
#' CPU quota allows), capped by the environment variable
#' \code{DUOSTAT_THREADS} when that holds a whole number from 1 on; the
#' engine reads them once, at its first run. A call's own \code{threads}
#' argument wins over both, and \code{threads = NULL} asks for the engine's
#' default whatever the option says. Small work runs on the calling thread
#' in any case, and in a process forked from the one that loaded the
#' package (\code{parallel::mclapply}) every call runs on one thread. The
#' results do not depend on the number of threads: only the time does.
#'
#' @return The number of threads, a whole number: the option's value when
#'   it is set, else the engine's default. An error when the option holds
#'   anything but a whole number from 1 on.
#'
#' @seealso \code{\link{rolling}}, \code{\link{rolling_cor}},
#'   \code{\link{cor_matrix}}, which take \code{threads}.
#' @examples
#' duostat_threads()
#'
#' # Two threads at most, for instance under R CMD check.
#' old <- options(duostat.threads = 2)
#' duostat_threads()
#' options(old)
#' @export
duostat_threads <- function() {
    threads <- option_threads(getOption("duostat.threads"), TRUE)
    if (is.null(threads)) .Call(C_engine_threads) else as.integer(threads)
}

# `threads` as a function's argument gives it: when the caller did not
# name it (from_option), the option duostat.threads, which is checked here
# so that a wrong value is blamed on the option rather than on an argument
# the caller never wrote. A named argument is checked by the native code.
option_threads <- function(threads, from_option) {
    if (from_option && !is.null(threads)) {
        whole <- is.numeric(threads) && length(threads) == 1 && is.finite(threads) && threads >= 1 &&
            threads == floor(threads) && !is.object(threads)
        if (!whole) {
            stop(sprintf("option duostat.threads must be a whole number from 1 on (or NULL for the engine's default), not %s",
                         paste(deparse(threads, width.cutoff = 60L, nlines = 1L), collapse = " ")),
                 call. = FALSE)
        }
    }
    threads
}
