/* Registers the package's native routines with R, by name only: R code
 * reaches them as C_<name> symbols (NAMESPACE: .fixes = "C_"). */
#include <R.h>
#include <R_ext/Rdynload.h>
#include <R_ext/Visibility.h>
#include <Rinternals.h>

#include "arguments.h"
#include "calls.h"
#include "rolling_pairs.h"
#include "stream.h"

/* Hands R the table of C entry points when the package's library loads, then closes every other
   way of reaching them and sets up the state the routines rely on. Each row pairs the R-side name
   with a function and its argument count, which .Call checks, so a changed signature needs its
   count changed here too. The row of NULLs ends the table, as no length is passed. */
static const R_CallMethodDef ROUTINES[] = {{"window", (DL_FUNC)&DuostatRWindow, 10},
                                           {"rolling", (DL_FUNC)&DuostatRRolling, 11},
                                           {"matrix", (DL_FUNC)&DuostatRMatrix, 7},
                                           {"outputs", (DL_FUNC)&DuostatROutputs, 1},
                                           {"version", (DL_FUNC)&DuostatRVersion, 0},
                                           {"engine_outputs", (DL_FUNC)&DuostatREngineOutputs, 0},
                                           {"engine_kernels", (DL_FUNC)&DuostatREngineKernels, 0},
                                           {"rolling_pairs", (DL_FUNC)&DuostatRRollingPairs, 11},
                                           {"engine_threads", (DL_FUNC)&DuostatRThreads, 0},
                                           {"kendall_exact", (DL_FUNC)&DuostatRKendallExact, 3},
                                           {"spreadless", (DL_FUNC)&DuostatRSpreadless, 6},
                                           {"kendall_exact_limit", (DL_FUNC)&DuostatRKendallExactLimit, 0},
                                           {"stream_create", (DL_FUNC)&DuostatRStreamCreate, 6},
                                           {"stream_push", (DL_FUNC)&DuostatRStreamPush, 3},
                                           {"stream_rows", (DL_FUNC)&DuostatRStreamRows, 1},
                                           {"stream_reset", (DL_FUNC)&DuostatRStreamReset, 1},
                                           {"stream_copy", (DL_FUNC)&DuostatRStreamCopy, 1},
                                           {NULL, NULL, 0}};

/* The one symbol that R looks up in the package (every other is hidden). */
void attribute_visible R_init_duostat(DllInfo* info) {
    /* The table fills the .Call slot; the NULLs leave .C, .Fortran and .External with no routines. */
    R_registerRoutines(info, NULL, ROUTINES, NULL, NULL);
    /* Without dynamic lookup, a function left out of the table cannot be found by its C name. */
    R_useDynamicSymbols(info, FALSE);
    /* Calls must pass a symbol object such as C_window; the string "window" is refused. */
    R_forceSymbols(info, TRUE);
    NoteLoadingProcess();
    /* Sets STREAM_CLASS, which must exist before a stream is created, copied or read back from a
       saved state. */
    RegisterStreams(info);
}
