// In-place sorting of a key array with a companion array carried along, and
// the turning of a sorted array into ranks with midranks for ties: the two
// steps by which Spearman replaces each window by its ranks.
//
// Both routines allocate nothing, keep no state and check nothing that the
// caller guarantees (arrays of at least elementCount elements).
#ifndef DUOSTAT_NUMERIC_PAIRED_SORT_H
#define DUOSTAT_NUMERIC_PAIRED_SORT_H

namespace duostat {

// Ranges of at most this many elements (high - low < INSERTION_LIMIT) are
// finished by straight insertion; longer ones are partitioned.
constexpr int INSERTION_LIMIT = 7;
// Pending ranges that SortPaired can hold, each a (low, high) pair.
constexpr int PENDING_RANGES = 25;

// Sorts keys[0 .. elementCount - 1] into ascending order and makes every move
// to companion[] as well, so each key keeps its companion. Iterative
// quicksort: median of first, middle and last key as pivot, scans that stop
// on keys equal to the pivot, the larger part deferred on a fixed stack of
// PENDING_RANGES ranges, straight insertion (stable) for short ranges.
// Comparisons are plain IEEE ones, so NaN keys end wherever those tests leave
// them; every index stays inside its range and the sort ends. Should the
// stack ever be full (only possible from 2^28 keys on) it returns at once,
// leaving the pending ranges unsorted but every key beside its companion.
// elementCount <= 1 changes nothing.
void SortPaired(double* keys, double* companion, int elementCount);

// Replaces the ascending keys[0 .. elementCount - 1] by their ranks 1 .. n;
// a run of t equal keys (IEEE equality, so never a NaN) gets the mean of the
// positions it covers. tieSum receives the sum of t^3 - t over the runs (0.0
// without ties, and for elementCount <= 0, when nothing is written). The
// order is not checked. Ranks are exact: a midrank is a half-integer.
void RankWithTies(double* keys, double& tieSum, int elementCount);

}  // namespace duostat

#endif  // DUOSTAT_NUMERIC_PAIRED_SORT_H
