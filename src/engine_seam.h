// The seam between the library and its whole-series engine (engine/): the
// one header of src/ that the engine includes. Everything else of the
// library's the engine reaches through the three exports of duostat.h. A
// check of the test command (scripts/check_engine_seam.py, the `seam` step)
// fails on any other include of src/ from engine/.
//
// The engine builds on these internals, because each gives it the bits of
// an export without the export's per-window work:
//   measures/window.h          Window, the view of n aligned pairs the
//                              internals take; SameNaN, the export's one
//                              NaN for a NaN result
//   measures/kendall_counts.h  PairCounts and CountPairs (the chooser),
//                              CountPairsGeneral, WindowIsFinite;
//                              KendallFromCounts, Kendall's outputs from
//                              the counts
//   measures/pearson.h         DeviationSums and PearsonFromDeviationSums,
//                              Pearson's outputs from the sums of squared
//                              deviations and cross-products
//   measures/spearman_ranks.h  RankSums, ComputeRankSums (the chooser) and
//                              SpearmanFromRankSums, and the bound
//                              RANK_SUMS_EXACT_MAX_WINDOW below which D is
//                              exact in any order of summation
//                              PearsonSignificanceTerm and
//                              SpearmanSignificanceTerm, with the overloads
//                              of the two From functions that take them:
//                              a significance's log-gamma terms depend on n
//                              alone, and a run forms them once per n
//                              rather than three LogGamma calls per window
//   numeric/paired_sort.h      SortPaired, the library's sort with a
//                              companion array (ties and ranks as the
//                              exports see them)
//   numeric/elementary.h       Exp, the library's own exponential
//   numeric/count_as_double.h  CountAsDouble, a 64-bit count as a double as
//                              the exports form it
//   support/scratch.h          HeapScratch, the C heap as the exports'
//                              scratch allocator
//   support/target.h           DUOSTAT_HAVE_SSE2, whether the target has
//                              SSE2 (the engine's kernels choose by it)
// A routine the engine comes to need is added here, with the reason, rather
// than included from the engine on its own.
#ifndef DUOSTAT_ENGINE_SEAM_H
#define DUOSTAT_ENGINE_SEAM_H

#include "measures/kendall_counts.h"
#include "measures/pearson.h"
#include "measures/spearman_ranks.h"
#include "measures/window.h"
#include "numeric/count_as_double.h"
#include "numeric/elementary.h"
#include "numeric/paired_sort.h"
#include "support/scratch.h"
#include "support/target.h"

#endif  // DUOSTAT_ENGINE_SEAM_H
