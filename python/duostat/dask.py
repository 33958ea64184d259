"""duostat on a Dask cluster: the matrix, rolling windows and the rolling matrix of data in partitions.

Import it as ``duostat.dask`` (``import duostat`` alone never imports
Dask). Each function takes the data as Dask holds it, cut into row
partitions, sends each task only the rows and columns it needs, and gives
the bits that the single-machine function (``duostat.corr``,
``duostat.rolling``, ``duostat.rolling_corr``) gives on the whole data in
one process, whatever the partitions, the number of workers and the order
in which the tasks run: every task calls that function on its own piece,
and each value of it depends only on its own window of its own pair.

- ``corr(data, ...)``: the matrix over the columns of a Dask DataFrame or
  a 2-D Dask array, as a pandas DataFrame (a NumPy array for an array).
- ``rolling(x, y, period, ...)``: two Dask Series (or ``data=`` a Dask
  DataFrame and two column labels); a lazy Dask Series aligned with x.
  Each partition is computed with the ``period - 1`` rows before it (after
  it with ``newest_first=True``), gathered from as many neighbouring
  partitions as it takes: windows longer than a partition work.
- ``rolling_corr(data, period, ...)``: every pair, or each column against
  ``other``; written block by block to a Zarr store (a path ending in
  ``.zarr``) or to one CSV file per block (a folder), else a Dask object.
- ``check_workers(client)``: every worker's duostat against this one's.

Pairs of columns go to tasks in blocks, and each task receives only its
block's columns: the columns are cut into groups of neighbouring columns.
For rolling_corr a block is one group (its square) or two (each column of
one against each of the other, as rolling_corr's ``other``), so that each
pair is computed once. duostat.corr has no such one-against-many form, so
for corr a block is the set of columns of a few groups, computed as one
matrix: the lines of a finite affine plane over the groups, so that any
two groups share exactly one block. Each pair of columns of different
groups is then computed once, and only the pairs inside a group (and each
column with itself) in more than one block, about 1/q of the work for
blocks of q groups. The group width is chosen for the number of worker
threads (one block on one worker), unless ``group_columns`` gives it.

The computations run where Dask sends them: on the active
``distributed.Client`` when there is one (every function first checks its
workers with ``check_workers``), else on Dask's default scheduler. Tasks
call the engine on ``jobs`` threads each (default 1: Dask runs the tasks
side by side).
"""

import heapq
import math
import os

import dask
import dask.array as da
import dask.dataframe as dd
import numpy as np
import pandas as pd
from dask import delayed

import duostat

__all__ = ["VersionMismatchError", "check_workers", "corr", "rolling", "rolling_corr"]


# Workers.

class VersionMismatchError(RuntimeError):
    """A worker's duostat is missing, cannot load its libraries, or is another version than the client's."""


def _worker_duostat():
    """On a worker: (duostat's version, where its engine is), or (None, why it cannot be used)."""
    try:
        import duostat as module
        return module.__version__, module.engine_path()
    except Exception as error:  # ImportError, LibraryNotFoundError, ...: reported, not raised
        return None, "%s: %s" % (type(error).__name__, error)


def _active_client(client):
    """The given client, else the distributed client in use, else None (Dask's local schedulers)."""
    if client is not None:
        return client
    try:
        from distributed import default_client
    except ImportError:
        return None
    try:
        return default_client()
    except ValueError:
        return None


def check_workers(client=None):
    """Checks that every worker of the client's cluster runs this duostat version with its libraries.

    ``client`` is a ``distributed.Client``, by default the active one (no
    client: nothing to check, returns {}). Returns {worker address:
    (version, engine path)}. Raises VersionMismatchError naming each worker
    whose duostat cannot be imported, cannot load its library or engine,
    or has another ``__version__`` than this process's, and saying what to
    install there.
    """
    client = _active_client(client)
    if client is None:
        return {}
    found = client.run(_worker_duostat)
    wrong = ["  %s: %s" % (address, "duostat %s (%s)" % found[address] if found[address][0] else found[address][1])
             for address in sorted(found) if found[address][0] != duostat.__version__]
    if wrong:
        raise VersionMismatchError(
            "these workers cannot compute for duostat %s (this process, %s):\n%s\n"
            "install the same duostat wheel on every worker (the client's: pip install duostat==%s)"
            % (duostat.__version__, duostat.__file__, "\n".join(wrong), duostat.__version__))
    return found


def _checked_client(client):
    client = _active_client(client)
    check_workers(client)
    return client


def _compute(client, values):
    """The values (a list of Dask objects) computed on the client, or on Dask's default scheduler."""
    if client is not None:
        return client.gather(client.compute(values))
    return list(dask.compute(*values))


# Tables: a Dask DataFrame or a 2-D Dask array, by row partitions.

def _numeric(dtype):
    # The columns that duostat.corr takes from a pandas DataFrame.
    return pd.api.types.is_numeric_dtype(dtype) and not pd.api.types.is_complex_dtype(dtype)


class _Table:
    """A table's row partitions and the columns duostat takes from it.

    `positions` are the chosen columns (all of an array's, the numeric
    ones of a DataFrame), `labels` their labels as the single-machine
    functions give them (a pandas Index for a DataFrame, else None).
    `lengths` are the partitions' row counts when Dask knows them.
    """

    def __init__(self, data):
        if isinstance(data, dd.DataFrame):
            self.frame = True
            self.data = data
            meta = data._meta
            self.positions = [j for j in range(meta.shape[1]) if _numeric(meta.dtypes.iloc[j])]
            self.labels = meta.columns[self.positions]
            self.lengths = None
            self.npartitions = data.npartitions
        elif isinstance(data, da.Array):
            if data.ndim != 2:
                raise ValueError("data must be two-dimensional (rows by columns), not of shape %s" % (data.shape,))
            self.frame = False
            self.data = data
            self.positions = list(range(data.shape[1]))
            self.labels = None
            self.lengths = list(data.chunks[0])
            self.npartitions = len(self.lengths)
        else:
            raise TypeError("data must be a Dask DataFrame or a 2-D Dask array, not %s" % type(data).__name__)
        self.k = len(self.positions)

    def empty(self):
        """The table without rows, in the type each partition has."""
        if self.frame:
            return self.data._meta
        return np.empty((0, self.data.shape[1]), dtype=self.data.dtype)

    def pieces(self, lo, hi):
        """One Delayed per partition: its rows of chosen columns lo .. hi - 1 (a frame, or a 2-D array)."""
        chosen = self.positions[lo:hi]
        if self.frame:
            return self.data.iloc[:, chosen].to_delayed()
        part = self.data[:, chosen[0]:chosen[-1] + 1].rechunk({1: -1})
        return list(part.to_delayed()[:, 0])

    def whole(self):
        """One Delayed per partition, every chosen column."""
        return self.pieces(0, self.k)


def _series_pieces(values, name):
    """A Dask Series' or 1-D Dask array's partitions as Delayed, with their row counts when known."""
    if isinstance(values, dd.Series):
        return values.to_delayed(), None
    if isinstance(values, da.Array) and values.ndim == 1:
        return list(values.to_delayed()), list(values.chunks[0])
    raise TypeError("%s must be a Dask Series or a 1-D Dask array, not %s" % (name, type(values).__name__))


def _rows(pieces):
    """Pieces of one table (frames, Series, an index or arrays) stacked by rows, in order."""
    pieces = [piece for piece in pieces if piece is not None]
    if len(pieces) == 1:
        return pieces[0]
    if isinstance(pieces[0], pd.Index):
        return pieces[0].append(pieces[1:])
    if isinstance(pieces[0], (pd.DataFrame, pd.Series)):
        return pd.concat(pieces, axis=0)
    return np.concatenate(pieces, axis=0)


def _columns(pieces):
    """Tables of one length side by side."""
    if isinstance(pieces[0], pd.DataFrame):
        return pieces[0] if len(pieces) == 1 else pd.concat(pieces, axis=1)
    return np.concatenate(pieces, axis=1)


def _slice_rows(piece, start, stop):
    if isinstance(piece, (pd.DataFrame, pd.Series)):
        return piece.iloc[start:stop]
    return piece[start:stop]


def _gather(lengths, lo, hi):
    """Which partitions hold rows lo .. hi - 1 of a table, as (partition, first, stop) local ranges."""
    ranges = []
    start = 0
    for number, length in enumerate(lengths):
        first, stop = max(lo, start), min(hi, start + length)
        if first < stop:
            ranges.append((number, first - start, stop - start))
        start += length
    return ranges


def _take(pieces, lengths, lo, hi):
    """A Delayed of rows lo .. hi - 1 of the table whose partitions are `pieces`."""
    ranges = _gather(lengths, lo, hi)
    return delayed(_rows)([delayed(_slice_rows)(pieces[number], first, stop) for number, first, stop in ranges])


# Missing values, for missing="raise": the first missing cell by row, then
# by column, named as the single-machine functions name it.

def _first_missing(piece):
    """(row, column) of the first missing cell of a frame, Series or array; None if it has none."""
    if isinstance(piece, (pd.DataFrame, pd.Series)):
        missing = piece.isna().to_numpy()
    else:
        missing = np.isnan(np.asarray(piece, dtype=np.float64))
    missing = missing.reshape(len(missing), -1)
    rows = np.flatnonzero(missing.any(axis=1))
    if len(rows) == 0:
        return None
    return int(rows[0]), int(np.flatnonzero(missing[rows[0]])[0])


def _index_label(piece, row):
    return piece.index[row] if isinstance(piece, (pd.DataFrame, pd.Series)) else None


def _missing_message(what, row, label):
    where = "row %d" % row if what.startswith("column") or what == "other" else "position %d" % row
    if label is not None:
        where += " (index label %r)" % (label,)
    return "the value of %s at %s is missing (missing='raise')" % (what, where)


# Blocks of column pairs.

def _prime_at_least(n):
    n = max(n, 2)
    while any(n % d == 0 for d in range(2, math.isqrt(n) + 1)):
        n += 1
    return n


class _Plan:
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
        plan = cls.__new__(cls)
        plan.groups = [(lo, min(k, lo + width)) for lo in range(0, k, width)]
        count = len(plan.groups)
        plan.blocks = [(g,) for g in range(count)] + [(g, h) for g in range(count) for h in range(g + 1, count)]
        plan.owned = [[(g, g)] for g in range(count)] + [[(g, h), (h, g)] for g in range(count)
                                                        for h in range(g + 1, count)]
        plan.cross = True
        return plan

    @classmethod
    def alone(cls, k, width):
        """Groups of `width` columns, each a block of its own (each column against one other series)."""
        if width < 1:
            raise ValueError("group_columns must be 1 or more, not %d" % width)
        plan = cls(k, min(width, max(k, 1)))
        plan.blocks = [(g,) for g in range(len(plan.groups))]
        plan.owned = [[(g, g)] for g in range(len(plan.groups))]
        return plan

    def layout(self, block):
        """Where each group of the block starts among the block's columns, and how many columns it has."""
        starts, at = {}, 0
        for g in self.blocks[block]:
            starts[g] = at
            at += self.groups[g][1] - self.groups[g][0]
        return starts, at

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

    def makespan(self, workers):
        """The pairs computed by the busiest of `workers`, the largest blocks handed out first."""
        loads = [0] * workers
        for count in sorted(self.counts(), reverse=True):
            heapq.heapreplace(loads, loads[0] + count)
        return max(loads)


# The share of a job that each fixed cost is worth, as measured on jobs of
# 5 to 15 s on 4 workers of one machine: a task that gathers a group's rows
# from a partition, a block's task (its columns sent, its matrix set up,
# the unevenness of the last blocks to run), and one Zarr chunk written.
_TASK_SHARE = 5e-5
_BLOCK_SHARE = 1e-3
_STORE_SHARE = 5e-6
# The fewest blocks per worker of a plan of more than one block.
_BLOCKS_PER_WORKER = 3


def _plan(k, group_columns, workers, partitions, widest=None, stores=0, rectangles=False):
    """How to cut k columns: groups of `group_columns` columns, or by default the quickest plan.

    The plan is of affine lines (_Plan) or, with `rectangles`, of groups and
    pairs of groups (_Plan.rectangles). The default weighs, for a range of
    group widths, the time of the blocks on `workers` task slots (the pairs
    of the busiest, the largest blocks handed out first) plus the fixed
    costs; `widest` bounds the columns of a block (memory);
    `stores` is the number of chunks of rows written to a Zarr store, each
    of which writes one Zarr chunk per pair of groups. One worker gets one
    block.
    """
    make = _Plan.rectangles if rectangles else _Plan
    if group_columns is not None:
        width = _whole(group_columns, "group_columns")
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
        for q in (2, 3, 5, 7, 11, 13, 17, 19, 23):
            counts.update((q * q, q * q * 3 // 4, q * q // 2))
    best, best_time = None, None
    # The narrowest plan is the fallback when no plan keeps within `widest`.
    for width in sorted({-(-k // count) for count in counts if count <= k}):
        plan = make(k, width)
        columns = max(plan.layout(number)[1] for number in range(len(plan.blocks)))
        if widest is not None and columns > widest and best is not None:
            continue
        # Dask hands out tasks before it knows how long they take: a few
        # blocks per worker let the quick ones even out the slow.
        if 1 < len(plan.blocks) < _BLOCKS_PER_WORKER * workers and best is not None:
            continue
        time = (plan.makespan(workers) / needed + _BLOCK_SHARE * len(plan.blocks) +
                _TASK_SHARE * len(plan.groups) * (partitions + 1) + _STORE_SHARE * stores * len(plan.groups) ** 2)
        if best_time is None or time < best_time or best_columns > (widest or columns):
            best, best_time, best_columns = plan, time, columns
    return best


def _workers(client):
    """How many tasks run at once: the cluster's worker threads, else this machine's cores."""
    if client is not None:
        threads = sum(client.nthreads().values())
        if threads:
            return threads
    return os.cpu_count() or 1


def _whole(value, name):
    if isinstance(value, bool):
        raise TypeError("%s must be a whole number, not a bool" % name)
    try:
        return value.__index__()
    except AttributeError:
        raise TypeError("%s must be a whole number, not %s" % (name, type(value).__name__)) from None


def _doubles(values):
    """A frame's, Series' or array's values as the doubles duostat reads from them (missing ones NaN).

    The single-machine functions turn each column into doubles this way
    too, so the engine receives the same bits; a block computed on the
    doubles skips the labelled layout that only the whole result needs.
    """
    if isinstance(values, pd.DataFrame):
        columns = [values.iloc[:, j].to_numpy(dtype=np.float64, na_value=np.nan) for j in range(values.shape[1])]
        return np.stack(columns, axis=1) if columns else np.empty((len(values), 0))
    if isinstance(values, pd.Series):
        return values.to_numpy(dtype=np.float64, na_value=np.nan)
    return values


# corr

def _missing_cell(table, offset):
    """A group's first missing cell as (row, column, index label), its column counted from `offset`."""
    found = _first_missing(table)
    if found is None:
        return None
    row, column = found
    return row, offset + column, _index_label(table, row)


def _raise_first(cells, labels):
    """Raises for the first of the cells (row, column, index label) by row then column; None if none."""
    cells = [cell for cell in cells if cell is not None]
    if not cells:
        return None
    row, column, label = min(cells, key=lambda cell: cell[:2])
    what = "column %r" % (labels[column],) if labels is not None else "column %d" % column
    raise ValueError(_missing_message(what, row, label))


def _corr_block(checked, pieces, method, output, missing, min_periods, jobs):
    """The matrix of one block's columns, as a NumPy array."""
    return duostat.corr(_doubles(_columns(pieces)), method, output, missing, min_periods, jobs)


def corr(data, method="pearson", output="coefficient", missing="propagate", min_periods=1, *, group_columns=None,
         jobs=1, client=None):
    """The matrix of one measure over every pair of columns, computed in blocks of column pairs.

    ``data`` is a Dask DataFrame (its numeric columns are taken, as
    ``duostat.corr`` takes them) or a 2-D Dask array. ``method``,
    ``output``, ``missing`` and ``min_periods`` are those of
    ``duostat.corr``, and so is the result, bit for bit: a pandas DataFrame
    labelled by the columns (a k x k NumPy array for an array).

    The columns are cut into groups of ``group_columns`` (by default the
    width that should finish first on the cluster's worker threads); each
    group is gathered from the row partitions by one task, and each block
    of groups (see the module's docstring) is computed by one task that
    receives only its groups. With missing="raise" a missing value stops
    the run before any block starts, naming the first missing cell by row,
    then column. ``client`` is the distributed client to run on (default:
    the active one, whose workers are checked by ``check_workers``).
    """
    client = _checked_client(client)
    table = _Table(data)
    # The arguments checked, and the columns' labels, as duostat.corr gives them.
    empty = duostat.corr(table.empty(), method, output, missing, min_periods, jobs)
    plan = _plan(table.k, group_columns, _workers(client), table.npartitions)
    groups = [delayed(_rows)(table.pieces(lo, hi)) for lo, hi in plan.groups]
    checked = None
    if missing == "raise":
        checked = delayed(_raise_first)([delayed(_missing_cell)(group, lo) for group, (lo, _) in
                                         zip(groups, plan.groups)], table.labels)
    blocks = []
    for number, block in enumerate(plan.blocks):
        # The largest blocks first, so that the last to start are short.
        with dask.annotate(priority=plan.layout(number)[1]):
            blocks.append(delayed(_corr_block)(checked, [groups[g] for g in block], method, output,
                                               missing, min_periods, jobs))
    values = _compute(client, blocks)
    matrix = np.empty((table.k, table.k))
    for number, block in enumerate(values):
        starts, _ = plan.layout(number)
        for g, h in plan.owned[number]:
            (glo, ghi), (hlo, hhi) = plan.groups[g], plan.groups[h]
            matrix[glo:ghi, hlo:hhi] = block[starts[g]:starts[g] + ghi - glo, starts[h]:starts[h] + hhi - hlo]
    if table.frame:
        return pd.DataFrame(matrix, index=empty.index.copy(), columns=empty.columns.copy())
    return matrix


# rolling

def _advance(state, x, y, keep, find_missing):
    """The forward state after one more partition: (the last `keep` rows of x and y, rows so far, first missing).

    The first missing value is (row, 0 for x or 1 for y, index label) over
    every partition so far, looked for only when `find_missing`; `keep`
    None keeps no rows.
    """
    tail_x, tail_y, rows, first = state
    if find_missing and first is None:
        first = _pair_missing(x, y, rows)
    if keep is not None:
        tail_x, tail_y = _rows([tail_x, x]), _rows([tail_y, y])
        tail_x = _slice_rows(tail_x, max(0, len(tail_x) - keep), len(tail_x))
        tail_y = _slice_rows(tail_y, max(0, len(tail_y) - keep), len(tail_y))
    return tail_x, tail_y, rows + len(x), first


def _tails(state):
    return state[:2]


def _retreat(x, y, head, keep):
    """The backward state before one more partition: the first `keep` rows of it and of what follows it."""
    head_x, head_y = _rows([x, head[0]]), _rows([y, head[1]])
    return _slice_rows(head_x, 0, keep), _slice_rows(head_y, 0, keep)


def _item(values, key):
    return values[key]


def _pair_missing(x, y, start):
    """The first missing value of x and y by row (x before y), as (row + start, 0 or 1, index label)."""
    found = []
    for column, series in enumerate((x, y)):
        cell = _first_missing(series)
        if cell is not None:
            found.append((start + cell[0], column, _index_label(series, cell[0])))
    return min(found, default=None, key=lambda cell: cell[:2])


def _rolling_part(x, y, before, after, state, period, options):
    """One partition's rolling values: duostat.rolling on it with the rows around it, cut back to it."""
    if len(x) != len(y):
        raise ValueError("x and y must have the same length in every partition, not %d and %d rows in one of"
                         " them (give both from one DataFrame, or partitioned alike)" % (len(x), len(y)))
    if options["missing"] == "raise":
        _, _, rows, first = state
        first = first or _pair_missing(x, y, rows)
        if first is not None:
            raise ValueError(_missing_message("xy"[first[1]], first[0], first[2]))
    before_x, before_y = before if before is not None else (None, None)
    after_x, after_y = after if after is not None else (None, None)
    whole_x, whole_y = _rows([before_x, x, after_x]), _rows([before_y, y, after_y])
    result = duostat.rolling(whole_x, whole_y, period, **options)
    start = 0 if before_x is None else len(before_x)
    if isinstance(result, (pd.Series, pd.DataFrame)):
        return result.iloc[start:start + len(x)]
    if isinstance(result, dict):
        return {name: values[start:start + len(x)] for name, values in result.items()}
    return result[start:start + len(x)]


def rolling(x, y, period, measure="pearson", output="coefficient", *, min_periods=None, missing="propagate",
            newest_first=False, data=None, jobs=1, client=None):
    """One measure in every window of x and y in row partitions: a lazy Dask Series aligned with x.

    ``x`` and ``y`` are Dask Series with as many partitions, of the same
    lengths (or, with ``data`` a Dask DataFrame, two of its column labels),
    or 1-D Dask arrays. The arguments are those of ``duostat.rolling``, and
    so are the values, bit for bit: the result computes to what
    ``duostat.rolling`` gives on the whole of x and y (a Series on x's
    index; a DataFrame for several outputs; for arrays a Dask array, or a
    dict of them).

    Each partition is computed with the ``period - 1`` rows before it (in
    time order) or after it (``newest_first=True``), taken from as many
    neighbouring partitions as hold them: each task passes the rows it
    needs on to the next, so a window may be longer than any partition.
    With missing="raise" the error names the first missing value by row
    (x before y), whichever task meets it.
    """
    client = _checked_client(client)
    if data is not None:
        if not isinstance(data, dd.DataFrame):
            raise TypeError("data must be a Dask DataFrame, not %s" % type(data).__name__)
        x, y = data[x], data[y]
    x_parts, x_lengths = _series_pieces(x, "x")
    y_parts, y_lengths = _series_pieces(y, "y")
    if len(x_parts) != len(y_parts) or x_lengths != y_lengths:
        raise ValueError("x and y must be in partitions of the same lengths, not %d and %d partitions (give both "
                         "from one DataFrame, or rechunk one like the other)" % (len(x_parts), len(y_parts)))
    options = dict(measure=measure, output=output, min_periods=min_periods, missing=missing,
                   newest_first=newest_first, jobs=jobs)
    series = isinstance(x, dd.Series)
    empty_x = x._meta if series else np.empty(0, dtype=x.dtype)
    empty_y = y._meta if series else np.empty(0, dtype=y.dtype)
    # The arguments checked, and the result's type, as duostat.rolling gives them.
    meta = duostat.rolling(empty_x, empty_y, period, **options)
    keep = period - 1
    count = len(x_parts)
    raising = missing == "raise"
    forward = [(None, None, 0, None)]
    if raising or not newest_first:
        for number in range(count - 1):
            forward.append(delayed(_advance)(forward[-1], x_parts[number], y_parts[number],
                                             None if newest_first else keep, raising))
    backward = [None] * count
    if newest_first:
        head = (None, None)
        for number in range(count - 1, 0, -1):
            head = delayed(_retreat)(x_parts[number], y_parts[number], head, keep)
            backward[number - 1] = head
    parts = []
    for number in range(count):
        before = None
        if not newest_first and number > 0:
            before = delayed(_tails)(forward[number])
        parts.append(delayed(_rolling_part)(x_parts[number], y_parts[number], before, backward[number],
                                            forward[number] if raising else None, period, options))
    if series:
        return dd.from_delayed(parts, meta=meta, divisions=x.divisions, verify_meta=False)
    if isinstance(meta, dict):
        return {name: da.concatenate([da.from_delayed(delayed(_item)(part, name),
                                                      (length,), dtype=np.float64)
                                      for part, length in zip(parts, x_lengths)])
                for name in meta}
    return da.concatenate([da.from_delayed(part, (length,), dtype=np.float64)
                           for part, length in zip(parts, x_lengths)])


# rolling_corr

# The most a block's task should hold of its results, in bytes.
_BLOCK_BYTES = 2**30
# The fewest rows of a chunk of rolling_corr by default, in periods.
_CHUNK_PERIODS = 8


def _widest(rows):
    """The most columns a block of rolling_corr may have over `rows` rows: its results within _BLOCK_BYTES."""
    return max(2, math.isqrt(_BLOCK_BYTES // (8 * max(rows, 1))))


def _survey(table, other, raising):
    """A partition's rows, its other's rows, and with `raising` its first missing cell (other as column -1)."""
    first = None
    if raising:
        cells = []
        found = _first_missing(table)
        if found is not None:
            cells.append((found[0], found[1], _index_label(table, found[0])))
        if other is not None:
            found = _first_missing(other)
            if found is not None:
                cells.append((found[0], -1, _index_label(other, found[0])))
        # By row; at one row the table's columns before other.
        first = min(cells, default=None, key=lambda cell: (cell[0], cell[1] < 0, cell[1]))
    return len(table), None if other is None else len(other), first


def _index_of(piece):
    return piece.index


def _rolling_block(pieces, other, start, count, period, options, split, sink):
    """One block's rolling values over one chunk of rows, handed to the sink.

    The block's columns are computed by duostat.rolling_corr over the rows
    gathered for the chunk (the chunk and the rows its windows reach), and
    the values of the chunk's own `count` rows, from `start`, kept: an
    array (count, m, m) for every pair, (count, m) against other. With
    `split`, only the pairs of a column before `split` with one from it on
    are computed (_cross); the other cells stay NaN.
    """
    block = _columns(pieces)
    values = _doubles(block)
    if split is not None:
        values = _cross(values, split, period, options)
    else:
        values = duostat.rolling_corr(values, period, other=None if other is None else _doubles(other), **options)
    return sink(values[start:start + count], block, start, count)


def _cross(values, split, period, options):
    """Rolling values (rows, m, m) of the pairs (a, b), a < split <= b, and (b, a); NaN elsewhere.

    Each column b from `split` on is the other series of one
    duostat.rolling_corr call over the columns before it, which gives the
    values of (a, b) with the bits rolling_corr gives them among all
    columns (a before b, as there); (b, a) gets the same values, as
    rolling_corr writes them, except where rolling_corr computes the two
    orders apart (Spearman with missing="library", which ranks a NaN by the
    order of the pair): then (b, a) comes from calls the other way round.
    """
    rows, m = values.shape
    result = np.full((rows, m, m), np.nan)
    before, after = values[:, :split], values[:, split:]
    for j in range(m - split):
        result[:, :split, split + j] = duostat.rolling_corr(before, period, other=after[:, j], **options)
    if options["method"] == "spearman" and options["missing"] == "library":
        for i in range(split):
            result[:, split:, i] = duostat.rolling_corr(after, period, other=before[:, i], **options)
    else:
        result[:, split:, :split] = result[:, :split, split:].transpose(0, 2, 1)
    return result


class _Keep:
    """The sink of a Dask result: the values go back to be assembled."""

    def __call__(self, values, block, start, count):
        return values


class _ZarrWriter:
    """Writes the cells a block owns into the store's "values" array, at the chunk's rows."""

    def __init__(self, path, first_row, cells):
        self.path, self.first_row, self.cells = path, first_row, cells

    def __call__(self, values, block, start, count):
        import zarr
        store = zarr.open_array(os.path.join(self.path, "values"), mode="r+")
        rows = slice(self.first_row, self.first_row + count)
        for target, source in self.cells:
            store[(rows,) + target] = values[(slice(None),) + source]
        return None


class _CsvWriter:
    """Writes the block's values at the chunk's rows to one CSV file, in duostat.rolling_corr's layout."""

    def __init__(self, file, pairs, first_row):
        self.file, self.pairs, self.first_row = file, pairs, first_row

    def __call__(self, values, block, start, count):
        if isinstance(block, pd.DataFrame):
            index, labels = block.index[start:start + count], block.columns
        else:
            # An array's rows by position, its columns by number.
            index, labels = pd.RangeIndex(self.first_row, self.first_row + count), pd.RangeIndex(block.shape[1])
        _layout(values, index, labels, self.pairs).to_csv(self.file)
        return self.file


def _assemble(values, placements, shape, index, labels, pairs):
    """A chunk of rows of the whole result from its blocks' values (each cell from the block that owns it)."""
    whole = np.empty(shape)
    for block, cells in zip(values, placements):
        for target, source in cells:
            whole[(slice(None),) + target] = block[(slice(None),) + source]
    return whole if index is None else _layout(whole, index, labels, pairs)


def _layout(values, index, labels, pairs):
    """Rolling values (rows, k, k) or (rows, k) in duostat.rolling_corr's DataFrame layout."""
    if not pairs:
        return pd.DataFrame(values, index=index, columns=labels.copy())
    rows = pd.MultiIndex.from_product([index, labels], names=[index.name, labels.name])
    return pd.DataFrame(values.reshape(len(index) * len(labels), len(labels)), index=rows, columns=labels.copy())


def _output_kind(path):
    """What a path asks for: "zarr" for a path ending in .zarr, "csv" for a new or empty folder, None for none."""
    if path is None:
        return None
    if path.rstrip("/\\").endswith(".zarr"):
        return "zarr"
    if os.path.exists(path) and (not os.path.isdir(path) or os.listdir(path)):
        raise ValueError("%s exists and is not an empty folder: give a new folder for the CSV files, or a path"
                         " ending in .zarr for a Zarr store" % path)
    return "csv"


def rolling_corr(data, period, method="pearson", other=None, output="coefficient", min_periods=None,
                 missing="propagate", newest_first=False, *, path=None, chunk_rows=None, group_columns=None, jobs=1,
                 client=None):
    """Rolling values of one measure over every pair of columns (or each against ``other``), in blocks.

    ``data`` is a Dask DataFrame (its numeric columns) or a 2-D Dask array;
    ``other`` None, or a Dask Series / 1-D Dask array partitioned like
    data. The other arguments are those of ``duostat.rolling_corr``, and the
    values its bits: the value of columns a and b at row i is
    ``duostat.rolling(data[a], data[b], period, ...)[i]`` on the whole data.

    The rows are cut into chunks of ``chunk_rows`` rows (by default the
    partitions when each holds at least 8 periods, else chunks of the
    longest partition or 8 periods, whichever is longer, since a chunk also
    computes, and drops, the windows of the ``period - 1`` rows it borrows
    from its neighbours); the columns into groups of ``group_columns`` and
    blocks of groups (module docstring), so that each task receives only
    its block's columns over its chunk's rows and the rows its windows
    reach.

    The row count of each partition is needed first: the data is read once
    for it (and, with missing="raise", for the first missing cell, which
    raises ValueError here, before anything is computed).

    Returns, without ``path``, a Dask object that computes to
    ``duostat.rolling_corr``'s result: a Dask DataFrame in pandas' layout
    (a (row, column) MultiIndex; with ``other``, rows x columns) for a
    DataFrame, a Dask array (rows, k, k) or (rows, k) for an array. With
    ``path`` ending in ``.zarr`` the values are written, block by block,
    to a new Zarr store there: an array "values" of that shape chunked
    (chunk of rows by group by group), the
    frame's index in "index", the column labels and the arguments in its
    attributes; returns the store, opened for reading. With any other
    ``path``, a new (or empty) folder: one CSV file per block and chunk of
    rows, in duostat.rolling_corr's layout of that block's columns;
    returns the files' paths. The workers must see the path.
    """
    client = _checked_client(client)
    table = _Table(data)
    path = None if path is None else os.fspath(path)
    pairs = other is None
    other_parts, empty_other = None, None
    if not pairs:
        other_parts, _ = _series_pieces(other, "other")
        empty_other = other._meta if isinstance(other, dd.Series) else np.empty(0, dtype=other.dtype)
        if len(other_parts) != table.npartitions:
            raise ValueError("other must be in as many partitions as data, not %d and %d"
                             % (len(other_parts), table.npartitions))
    options = dict(method=method, output=output, min_periods=min_periods, missing=missing,
                   newest_first=newest_first, jobs=jobs)
    # The arguments checked as duostat.rolling_corr checks them.
    meta = duostat.rolling_corr(table.empty(), period, other=empty_other, **options)
    kind = _output_kind(path)
    lengths = _row_counts(client, table, other_parts, missing == "raise")
    total = sum(lengths)
    step = _chunk_step(lengths, period, chunk_rows, kind)
    chunks = _chunks(lengths, step)
    reach = period - 1
    if pairs:
        tallest = max((hi - lo for lo, hi in chunks), default=0) + reach
        plan = _plan(table.k, group_columns, _workers(client), table.npartitions, _widest(tallest),
                     len(chunks) if kind == "zarr" else 0, rectangles=True)
    else:
        plan = _Plan.alone(table.k, -(-table.k // (4 * _workers(client))) if group_columns is None else
                           _whole(group_columns, "group_columns"))
    placements = [_placements(plan, number, pairs) for number in range(len(plan.blocks))]
    shape = (total, table.k, table.k) if pairs else (total, table.k)
    if kind == "zarr":
        _create_store(client, path, table, plan, step, shape,
                      dict(method=method, output=str(output), period=period, min_periods=min_periods,
                           missing=missing, newest_first=bool(newest_first)))
    elif kind == "csv":
        os.makedirs(path, exist_ok=True)

    group_pieces = [table.pieces(lo, hi) for lo, hi in plan.groups]
    index_parts = [delayed(_index_of)(piece) for piece in group_pieces[0]] if table.frame and plan.groups else None
    tasks, outputs = [], []
    for row_number, (a, b) in enumerate(chunks):
        lo, hi = (a, min(total, b + reach)) if newest_first else (max(0, a - reach), b)
        taken = [_take(pieces, lengths, lo, hi) for pieces in group_pieces]
        other_taken = None if pairs else _take(other_parts, lengths, lo, hi)
        block_tasks = []
        for number, block in enumerate(plan.blocks):
            if kind == "zarr":
                sink = _ZarrWriter(path, a, placements[number])
            elif kind == "csv":
                name = ("rows-%05d-block-%04d.csv" if pairs else "rows-%05d-columns-%04d.csv") % (row_number, number)
                sink = _CsvWriter(os.path.join(path, name), pairs, a)
            else:
                sink = _Keep()
            split = plan.groups[block[0]][1] - plan.groups[block[0]][0] if len(block) == 2 else None
            with dask.annotate(priority=plan.layout(number)[1]):
                block_tasks.append(delayed(_rolling_block)([taken[g] for g in block], other_taken, a - lo,
                                                           b - a, period, options, split, sink))
        tasks.extend(block_tasks)
        if kind is None:
            index = _take(index_parts, lengths, a, b) if index_parts is not None else None
            outputs.append(delayed(_assemble)(block_tasks, placements, (b - a,) + shape[1:], index, table.labels,
                                              pairs))
    if kind is None:
        if table.frame:
            divisions = table.data.divisions if step is None and not pairs else None
            return dd.from_delayed(outputs, meta=meta, divisions=divisions, verify_meta=False)
        if not outputs:
            return da.empty(shape)
        return da.concatenate([da.from_delayed(part, (b - a,) + shape[1:], dtype=np.float64)
                               for part, (a, b) in zip(outputs, chunks)])
    written = _compute(client, tasks)
    if kind == "zarr":
        import zarr
        return zarr.open_group(path, mode="r")
    return sorted(written)


def _row_counts(client, table, other_parts, raising):
    """Each partition's rows, read from the data; with `raising`, raises for its first missing cell.

    The cell is the first by row, then by column, `other` after the
    table's columns, named as duostat.rolling_corr names it.
    """
    whole = table.whole()
    surveys = _compute(client, [delayed(_survey)(whole[number], None if other_parts is None else
                                                 other_parts[number], raising) for number in range(len(whole))])
    lengths = [rows for rows, _, _ in surveys]
    if other_parts is not None and [rows for _, rows, _ in surveys] != lengths:
        raise ValueError("other must have as many rows as data in every partition")
    start, found = 0, []
    for rows, _, cell in surveys:
        if cell is not None:
            found.append((start + cell[0], table.k if cell[1] < 0 else cell[1], cell[2]))
        start += rows
    if found:
        row, column, label = min(found, key=lambda cell: cell[:2])
        if column == table.k:
            what = "other"
        else:
            what = "column %r" % (table.labels[column],) if table.frame else "column %d" % column
        raise ValueError(_missing_message(what, row, label))
    return lengths


def _chunk_step(lengths, period, chunk_rows, kind):
    """The rows of each chunk of rolling_corr, or None for the partitions (see rolling_corr)."""
    least = _CHUNK_PERIODS * period
    if chunk_rows is not None:
        step = _whole(chunk_rows, "chunk_rows")
        if step < 1:
            raise ValueError("chunk_rows must be 1 or more, not %d" % step)
        return step
    if kind != "zarr" and all(rows >= least for rows in lengths[:-1]):
        return None
    return max(max(lengths, default=1), least)


def _chunks(lengths, step):
    """The chunks of rows as (first, stop): the partitions for a step of None, else `step` rows each."""
    if step is None:
        edges = np.concatenate([[0], np.cumsum(lengths)]).astype(int).tolist()
        return [(edges[i], edges[i + 1]) for i in range(len(lengths))]
    total = sum(lengths)
    return [(lo, min(total, lo + step)) for lo in range(0, total, step)]


def _placements(plan, number, pairs):
    """Where each cell block `number` owns goes: (its place in the whole result, its place in the block's values)."""
    starts, _ = plan.layout(number)
    cells = []
    for g, h in plan.owned[number]:
        (glo, ghi), (hlo, hhi) = plan.groups[g], plan.groups[h]
        source = slice(starts[g], starts[g] + ghi - glo)
        if pairs:
            cells.append(((slice(glo, ghi), slice(hlo, hhi)), (source, slice(starts[h], starts[h] + hhi - hlo))))
        else:
            cells.append(((slice(glo, ghi),), (source,)))
    return cells


def _create_store(client, path, table, plan, step, shape, arguments):
    """A new Zarr store at path: "values" (NaN until written), the frame's "index", labels and arguments."""
    import zarr
    store = zarr.open_group(path, mode="w-")
    width = plan.groups[0][1] - plan.groups[0][0] if plan.groups else 1
    # Uncompressed: correlations and p-values hardly compress, and
    # compressing them would take about a fifth of the run.
    store.create_dataset("values", shape=shape, chunks=(step,) + (width,) * (len(shape) - 1), dtype="f8",
                         fill_value=np.nan, compressor=None)
    if table.frame:
        values = _compute(client, [table.data.index])[0].to_numpy()
        if values.dtype.kind not in "biufcmM":
            values = values.astype(str)
        store.create_dataset("index", data=values)
        store.attrs["columns"] = [str(label) for label in table.labels]
    store.attrs.update(arguments, duostat_version=duostat.__version__)
