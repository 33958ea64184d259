"""The matrix of a table in row partitions, computed in blocks of column pairs.

The columns are cut into groups of neighbouring columns, and the groups
into blocks (a Tiling): each block is one task, which receives only its
groups' columns, and each ordered pair of groups is delivered by exactly
one block. duostat.corr computes one block as one matrix; rolling_corr
(_dask_rolling_corr) uses the same groups with blocks of one group or two.
"""

import heapq
import math

import dask
import numpy as np
import pandas as pd
from dask import delayed

import duostat
from duostat import _values

from ._dask_shared import (Table, checked_client, compute, first_missing, index_label,
                           engine_threads, missing_message, stack_rows, stacked_doubles, task_slots,
                           whole_number)


def _prime_at_least(n):
    n = max(n, 2)
    while any(n % d == 0 for d in range(2, math.isqrt(n) + 1)):
        n += 1
    return n


class Tiling:
    """Column groups and the blocks of groups that cover every pair of columns.

    `groups` are the groups' column ranges (lo, hi); `blocks` the groups of
    each block, in order; `owned[b]` the ordered pairs of groups (g, h)
    whose cells block b delivers: every ordered pair of groups, a group with
    itself included, is delivered by exactly one block.

    Groups are the points (x, y) = divmod(g, q) of the affine plane over the
    integers modulo the smallest prime q with q * q >= the number of
    groups; its lines {(x, (m x + c) mod q)} and {(c, y)} that hold at least
    two groups are the blocks (one or two groups: one block). Two points
    lie on exactly one line, so each pair of different groups is in one
    block; a group's pairs with itself come from the first block through it.
    """

    def __init__(self, k, width):
        self.groups = [(lo, min(k, lo + width)) for lo in range(0, k, width)]
        count = len(self.groups)
        if count <= 2:
            self.blocks = [tuple(range(count))] if count else []
        else:
            q = _prime_at_least(math.isqrt(count - 1) + 1)
            lines = {}
            for g in range(count):
                x, y = divmod(g, q)
                lines.setdefault(("vertical", x), []).append(g)
                for m in range(q):
                    lines.setdefault((m, (y - m * x) % q), []).append(g)
            self.blocks = [tuple(line) for line in lines.values() if len(line) >= 2]
        self.owned = [[(g, h) for g in block for h in block if g != h] for block in self.blocks]
        home = {}
        for number, block in enumerate(self.blocks):
            for g in block:
                home.setdefault(g, number)
        for g, number in sorted(home.items()):
            self.owned[number].append((g, g))

    cross = False

    @classmethod
    def rectangles(cls, k, width):
        """Groups of `width` columns; a block for each group and for each pair of groups.

        A group's block is its square; the block of groups g < h is computed
        as the cross pairs only (`cross`), a column of g against one of h,
        so that no pair is computed twice.
        """
        tiling = cls.__new__(cls)
        tiling.groups = [(lo, min(k, lo + width)) for lo in range(0, k, width)]
        count = len(tiling.groups)
        tiling.blocks = [(g,) for g in range(count)] + [(g, h) for g in range(count) for h in range(g + 1, count)]
        tiling.owned = [[(g, g)] for g in range(count)] + [[(g, h), (h, g)] for g in range(count)
                                                          for h in range(g + 1, count)]
        tiling.cross = True
        return tiling

    @classmethod
    def alone(cls, k, width):
        """Groups of `width` columns, each a block of its own (each column against one other series)."""
        if width < 1:
            raise ValueError("group_columns must be 1 or more, not %d" % width)
        tiling = cls(k, min(width, max(k, 1)))
        tiling.blocks = [(g,) for g in range(len(tiling.groups))]
        tiling.owned = [[(g, g)] for g in range(len(tiling.groups))]
        return tiling

    def offsets(self, block):
        """Where each group of the block starts among the block's columns, and how many columns it has."""
        starts, at = {}, 0
        for g in self.blocks[block]:
            starts[g] = at
            at += self.groups[g][1] - self.groups[g][0]
        return starts, at

    def cells(self, block, pairs=True):
        """Where each cell the block owns goes: (its place in the whole result, its place in the block's values).

        Places are tuples of slices over the columns: two for a matrix of
        pairs, one for each column against another series (not `pairs`).
        """
        starts, _ = self.offsets(block)
        cells = []
        for g, h in self.owned[block]:
            (glo, ghi), (hlo, hhi) = self.groups[g], self.groups[h]
            source = slice(starts[g], starts[g] + ghi - glo)
            if pairs:
                cells.append(((slice(glo, ghi), slice(hlo, hhi)), (source, slice(starts[h], starts[h] + hhi - hlo))))
            else:
                cells.append(((slice(glo, ghi),), (source,)))
        return cells

    def counts(self):
        """How many pairs of columns (each with itself included) each block computes."""
        counts = []
        for block in self.blocks:
            widths = [self.groups[g][1] - self.groups[g][0] for g in block]
            if self.cross and len(block) == 2:
                counts.append(widths[0] * widths[1])
            else:
                counts.append(sum(widths) * (sum(widths) + 1) // 2)
        return counts

    def pairs(self):
        """How many pairs the blocks compute, and the most one block does."""
        counts = self.counts()
        return sum(counts), max(counts, default=0)

    def makespan(self, workers, column_pairs=0):
        """The work of the busiest of `workers`, the largest blocks handed out first.

        A block's work is its pairs, and `column_pairs` pairs' worth for
        each of its columns (the engine's work on each column of a call).
        """
        loads = [0] * workers
        work = [count + column_pairs * self.offsets(number)[1] for number, count in enumerate(self.counts())]
        for count in sorted(work, reverse=True):
            heapq.heapreplace(loads, loads[0] + count)
        return max(loads)


# The share of a job that each fixed cost is worth, as measured on jobs of
# 5 to 15 s on 4 workers of one machine: a task that gathers a group's rows
# from a partition, a block's task (its columns sent, the unevenness of the
# last blocks to run; the engine's work on its columns is _COLUMN_PAIRS),
# and one Zarr chunk written. With these the Kendall matrix of 4,000 x 400
# on 4 workers is cut into 45 groups of 9 columns: as quick as 5 or 45
# within the noise, twice as quick as 1 (python/bench/dask_bench.py
# --widths 1,5,45: 4.19 s, 4.25 s, 4.06 s and 8.61 s).
_TASK_SHARE = 5e-5
_BLOCK_SHARE = 2e-4
_STORE_SHARE = 5e-6
# The fewest blocks per worker of a tiling of more than one block.
_BLOCKS_PER_WORKER = 3
# The engine's work on each column of a matrix call (Kendall sorts it and
# orders the pairs by it), in pairs: about two at 4,000 rows, what a pair
# one column against many costs above a pair in the whole matrix, where
# that work is shared (python/bench/dask_bench.py --costs: Kendall 463
# against 152 us).
_COLUMN_PAIRS = 2
# Spreading a matrix over the workers pays when each column has enough
# work in its pairs to outweigh sending it: the columns times the cost of
# one pair per row, in Pearson's (Spearman's pairs cost 2 to 2.5 times as
# much with its ranking, Kendall's 35 to 45 times, on one thread, in two
# runs of python/bench/dask_bench.py --costs). Below _SPREAD_WORK the
# whole matrix is one block, computed on one worker's threads: on four
# workers the benchmark's small job (Pearson, 20 columns) took 1.33 s so,
# 2.91 s in groups of 5 columns.
_PAIR_ROW_COST = {"pearson": 1.0, "spearman": 2.5, "kendall": 45.0}
_SPREAD_WORK = 500.0


def spread(method, k):
    """Whether a matrix of k columns is worth cutting into blocks (see _SPREAD_WORK)."""
    return k * _PAIR_ROW_COST[method] >= _SPREAD_WORK


def choose_tiling(k, group_columns, workers, partitions, widest=None, stores=0, rectangles=False, column_pairs=0):
    """How to cut k columns: groups of `group_columns` columns, or by default the quickest tiling.

    The tiling is of affine lines (Tiling) or, with `rectangles`, of groups and
    pairs of groups (Tiling.rectangles). The default weighs, for a range of
    group widths, the time of the blocks on `workers` task slots (the pairs
    of the busiest, the largest blocks handed out first) plus the fixed
    costs; `widest` bounds the columns of a block (memory);
    `stores` is the number of chunks of rows written to a Zarr store, each
    of which writes one Zarr chunk per pair of groups; `column_pairs` what
    the engine's own work on each column of a block is worth in pairs
    (Tiling.makespan). One worker gets one block.
    """
    make = Tiling.rectangles if rectangles else Tiling
    if group_columns is not None:
        width = whole_number(group_columns, "group_columns")
        if width < 1:
            raise ValueError("group_columns must be 1 or more, not %d" % width)
        return make(k, min(width, max(k, 1)))
    if k == 0:
        return make(0, 1)
    needed = k * (k + 1) / 2
    if rectangles:
        counts = set(range(1, min(k, 64) + 1))
    else:
        # Group counts that fill an affine plane well, and one to three groups.
        counts = {1, 2, 3}
        for q in (2, 3, 5, 7, 11, 13, 17, 19, 23, 29, 31):
            counts.update((q * q, q * q * 3 // 4, q * q // 2))
    best, best_time = None, None
    # The narrowest tiling is the fallback when no tiling keeps within `widest`.
    for width in sorted({-(-k // count) for count in counts if count <= k}):
        tiling = make(k, width)
        columns = max(tiling.offsets(number)[1] for number in range(len(tiling.blocks)))
        if widest is not None and columns > widest and best is not None:
            continue
        # Dask hands out tasks before it knows how long they take: a few
        # blocks per worker let the quick ones even out the slow.
        if 1 < len(tiling.blocks) < _BLOCKS_PER_WORKER * workers and best is not None:
            continue
        time = (tiling.makespan(workers, column_pairs) / needed + _BLOCK_SHARE * len(tiling.blocks) +
                _TASK_SHARE * len(tiling.groups) * (partitions + 1) + _STORE_SHARE * stores * len(tiling.groups) ** 2)
        if best_time is None or time < best_time or best_columns > (widest or columns):
            best, best_time, best_columns = tiling, time, columns
    return best


# corr

def _missing_cell(table, offset):
    """A group's first missing cell as (row, column, index label), its column counted from `offset`."""
    found = first_missing(table)
    if found is None:
        return None
    row, column = found
    return row, offset + column, index_label(table, row)


def _raise_first(cells, labels):
    """Raises for the first of the cells (row, column, index label) by row then column; None if none."""
    cells = [cell for cell in cells if cell is not None]
    if not cells:
        return None
    row, column, label = min(cells, key=lambda cell: cell[:2])
    what = "column %r" % (labels[column],) if labels is not None else "column %d" % column
    raise ValueError(missing_message(what, row, label))


def _corr_block(checked, pieces, method, output, missing, min_periods, jobs, rules):
    """The matrix of one block's columns, as a NumPy array."""
    values = pieces[0]
    if len(pieces) > 1:
        # Fortran-ordered, as the engine reads the columns in place.
        values = np.empty((len(pieces[0]), sum(piece.shape[1] for piece in pieces)), order="F")
        at = 0
        for piece in pieces:
            values[:, at:at + piece.shape[1]] = piece
            at += piece.shape[1]
    threads, turn = engine_threads(jobs)
    with turn:
        return duostat.corr(values, method, output, missing, min_periods, threads, rules=rules)


def several_outputs(method, output):
    """For an output argument naming several outputs, [(output key, number), ...]; else None."""
    code = _values.measure_number(method, "method")
    numbers, many = _values.output_numbers(code, output)
    if not many:
        return None
    return list(zip(_values.output_names(code, numbers), numbers))


def corr(data, method="pearson", output="coefficient", missing="omit", min_periods=1, *, rules="statistic",
         group_columns=None, jobs=None, client=None):
    """The matrix of one measure over every pair of columns, computed in blocks of column pairs.

    ``data`` is a Dask DataFrame (its numeric columns are taken, as
    ``duostat.corr`` takes them) or a 2-D Dask array. ``method``,
    ``output``, ``missing``, ``min_periods`` and ``rules`` are those of
    ``duostat.corr``, and so is the result, bit for bit: a pandas DataFrame
    labelled by the columns (a k x k NumPy array for an array); for
    several outputs, a dict of them by output key, each computed in a run
    of its own.

    The columns are cut into groups of ``group_columns`` (by default one
    group for a matrix too cheap to spread, else the width that should
    finish first on the cluster's workers); each group is gathered from the
    row partitions by one task, and each block of groups (see duostat.dask's
    docstring) is computed by one task that receives only its groups, on
    ``jobs`` engine threads (None: its worker's, one call at a time per
    worker). With missing="raise" a missing value stops
    the run before any block starts, naming the first missing cell by row,
    then column. ``client`` is the distributed client to run on (default:
    the active one, whose workers are checked by ``check_workers``).
    """
    client = checked_client(client)
    table = Table(data)
    # The arguments checked, and the columns' labels, as duostat.corr gives them.
    empty = duostat.corr(table.empty(), method, output, missing, min_periods, jobs, rules=rules)
    several = several_outputs(method, output)
    if several is not None:
        return {key: corr(data, method, number, missing, min_periods, rules=rules, group_columns=group_columns,
                          jobs=jobs, client=client) for key, number in several}
    missing = _values.missing_name(missing)
    name = _values.measure_name(_values.measure_number(method, "method"))
    if group_columns is None and not spread(name, table.k):
        group_columns = max(table.k, 1)
    tiling = choose_tiling(table.k, group_columns, task_slots(client, jobs), table.npartitions,
                           column_pairs=_COLUMN_PAIRS)
    pieces = [table.pieces(lo, hi) for lo, hi in tiling.groups]
    if len(tiling.groups) == 1 and table.frame:
        # One block: its task takes the partitions whole, its columns
        # copied once from them (no partitions of the chosen columns first).
        groups = [delayed(stacked_doubles)(table.data.to_delayed(), table.positions)]
    else:
        groups = [delayed(stacked_doubles)(group) for group in pieces]
    checked = None
    if missing == "raise":
        # The cells named by the partitions' own labels.
        checked = delayed(_raise_first)([delayed(_missing_cell)(delayed(stack_rows)(group), lo) for group, (lo, _)
                                         in zip(pieces, tiling.groups)], table.labels)
    blocks = []
    for number, block in enumerate(tiling.blocks):
        # The largest blocks first, so that the last to start are short.
        with dask.annotate(priority=tiling.offsets(number)[1]):
            blocks.append(delayed(_corr_block)(checked, [groups[g] for g in block], method, output,
                                               missing, min_periods, jobs, rules))
    values = compute(client, blocks)
    matrix = np.empty((table.k, table.k))
    for number, block in enumerate(values):
        for target, source in tiling.cells(number):
            matrix[target] = block[source]
    if table.frame:
        return pd.DataFrame(matrix, index=empty.index.copy(), columns=empty.columns.copy())
    return matrix

