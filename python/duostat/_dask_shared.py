"""What the parts of duostat.dask share: the cluster, the tables in row partitions, their rows and missing cells.

A table is a Dask DataFrame or a 2-D Dask array; a series a Dask Series or
a 1-D Dask array. Their partitions travel as Delayed pieces, and the
helpers here stack, slice and gather rows of those pieces in any of the
types a partition may have (a pandas frame, Series or index, a NumPy
array). The first missing cell is found and named here as the
single-machine functions name it, so that missing="raise" gives the same
message on a cluster.
"""

import os
import threading
from contextlib import nullcontext

import dask
import dask.array as da
import dask.dataframe as dd
import numpy as np
import pandas as pd
from dask import delayed

import duostat
from duostat import _values


# The cluster.

class VersionMismatchError(RuntimeError):
    """A worker's duostat is missing, cannot load its libraries, or is another version than the client's."""


def worker_duostat():
    """On a worker: (duostat's version, where its engine is), or (None, why it cannot be used)."""
    try:
        import duostat as module
        return module.__version__, module.engine_path()
    except Exception as error:  # ImportError, LibraryNotFoundError, ...: reported, not raised
        return None, "%s: %s" % (type(error).__name__, error)


def active_client(client):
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
    client = active_client(client)
    if client is None:
        return {}
    found = client.run(worker_duostat)
    wrong = ["  %s: %s" % (address, "duostat %s (%s)" % found[address] if found[address][0] else found[address][1])
             for address in sorted(found) if found[address][0] != duostat.__version__]
    if wrong:
        raise VersionMismatchError(
            "these workers cannot compute for duostat %s (this process, %s):\n%s\n"
            "install the same duostat wheel on every worker (the client's: pip install duostat==%s)"
            % (duostat.__version__, duostat.__file__, "\n".join(wrong), duostat.__version__))
    return found


def checked_client(client):
    client = active_client(client)
    check_workers(client)
    return client


def compute(client, values):
    """The values (a list of Dask objects) computed on the client, or on Dask's default scheduler."""
    if client is not None:
        return client.gather(client.compute(values))
    return list(dask.compute(*values))


# Tables: a Dask DataFrame or a 2-D Dask array, by row partitions.

def numeric_dtype(dtype):
    # The columns that duostat.corr takes from a pandas DataFrame.
    return pd.api.types.is_numeric_dtype(dtype) and not pd.api.types.is_complex_dtype(dtype)


class Table:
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
            self.positions = [j for j in range(meta.shape[1]) if numeric_dtype(meta.dtypes.iloc[j])]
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


def series_pieces(values, name):
    """A Dask Series' or 1-D Dask array's partitions as Delayed, with their row counts when known."""
    if isinstance(values, dd.Series):
        return values.to_delayed(), None
    if isinstance(values, da.Array) and values.ndim == 1:
        return list(values.to_delayed()), list(values.chunks[0])
    raise TypeError("%s must be a Dask Series or a 1-D Dask array, not %s" % (name, type(values).__name__))


def stack_rows(pieces):
    """Pieces of one table (frames, Series, an index or arrays) stacked by rows, in order."""
    pieces = [piece for piece in pieces if piece is not None]
    if len(pieces) == 1:
        return pieces[0]
    if isinstance(pieces[0], pd.Index):
        return pieces[0].append(pieces[1:])
    if isinstance(pieces[0], (pd.DataFrame, pd.Series)):
        return pd.concat(pieces, axis=0)
    return np.concatenate(pieces, axis=0)


def side_by_side(pieces):
    """Tables of one length side by side."""
    if isinstance(pieces[0], pd.DataFrame):
        return pieces[0] if len(pieces) == 1 else pd.concat(pieces, axis=1)
    return np.concatenate(pieces, axis=1)


def slice_rows(piece, start, stop):
    if isinstance(piece, (pd.DataFrame, pd.Series)):
        return piece.iloc[start:stop]
    return piece[start:stop]


def partition_ranges(lengths, lo, hi):
    """Which partitions hold rows lo .. hi - 1 of a table, as (partition, first, stop) local ranges."""
    ranges = []
    start = 0
    for number, length in enumerate(lengths):
        first, stop = max(lo, start), min(hi, start + length)
        if first < stop:
            ranges.append((number, first - start, stop - start))
        start += length
    return ranges


def take_rows(pieces, lengths, lo, hi):
    """A Delayed of rows lo .. hi - 1 of the table whose partitions are `pieces`."""
    ranges = partition_ranges(lengths, lo, hi)
    return delayed(stack_rows)([delayed(slice_rows)(pieces[number], first, stop) for number, first, stop in ranges])


# Missing values, for missing="raise": the first missing cell by row, then
# by column, named as the single-machine functions name it.

def first_missing(piece):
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


def index_label(piece, row):
    return piece.index[row] if isinstance(piece, (pd.DataFrame, pd.Series)) else None


def missing_message(what, row, label):
    where = "row %d" % row if what.startswith("column") or what == "other" else "position %d" % row
    if label is not None:
        where += " (index label %r)" % (label,)
    return "the value of %s at %s is missing (missing='raise')" % (what, where)


# One engine call at a time in a process when each call takes the
# worker's threads: Dask runs as many tasks at once as the worker has
# threads, and each of them running the engine on all of them would ask
# for the square of the cores.
_ENGINE_TURN = threading.Lock()


def engine_threads(jobs):
    """The engine's threads for a task, and what the task holds while it calls the engine.

    ``jobs`` given: that many threads, and nothing held (the caller chose).
    None: on a distributed worker its thread count (0, every core, when it
    has as many as the machine: one worker per machine), else every core
    (Dask's local schedulers); either way one call at a time per process.
    """
    if jobs is not None:
        return jobs, nullcontext()
    threads = 0
    try:
        from distributed import get_worker
        worker = get_worker()
        threads = worker.state.nthreads if hasattr(worker, "state") else worker.nthreads
    except (ImportError, ValueError):
        pass
    if threads >= (os.cpu_count() or 1):
        threads = 0
    return threads, _ENGINE_TURN


def task_slots(client, jobs=None):
    """How many engine calls run at once: one per worker process (jobs None), else one per worker thread.

    Without a cluster (Dask's local schedulers) one call at a time on
    every core for jobs None, else one per core.
    """
    if client is not None:
        nthreads = client.nthreads()
        slots = len(nthreads) if jobs is None else sum(nthreads.values())
        if slots:
            return slots
    return 1 if jobs is None else os.cpu_count() or 1


def whole_number(value, name):
    if isinstance(value, bool):
        raise TypeError("%s must be a whole number, not a bool" % name)
    try:
        return value.__index__()
    except AttributeError:
        raise TypeError("%s must be a whole number, not %s" % (name, type(value).__name__)) from None


def stacked_doubles(pieces, positions=None):
    """Pieces of one table stacked by rows as one Fortran-ordered array of doubles, copied once.

    `positions`: the columns of each piece to take (a frame's, by
    position), None for all. The doubles are those duostat.corr reads
    (frame_block's conversion: where any column taken has a pandas
    extension dtype, every missing entry becomes NaN), each column copied
    straight into its place; the engine then reads the array in place.
    """
    rows = sum(len(piece) for piece in pieces)
    if positions is None:
        positions = range(pieces[0].shape[1]) if pieces else []
    positions = list(positions)
    stacked = np.empty((rows, len(positions)), dtype=np.float64, order="F")
    at = 0
    for piece in pieces:
        stop = at + len(piece)
        if isinstance(piece, pd.DataFrame):
            extension = any(not isinstance(piece.dtypes.iloc[j], np.dtype) for j in positions)
            for column, j in enumerate(positions):
                values = piece.iloc[:, j]
                stacked[at:stop, column] = (values.to_numpy(dtype=np.float64, na_value=np.nan) if extension
                                            else values.to_numpy(dtype=np.float64))
        else:
            stacked[at:stop] = piece if len(positions) == piece.shape[1] else piece[:, positions]
        at = stop
    return stacked


def as_doubles(values):
    """A frame's, Series' or array's values as the doubles duostat reads from them (missing ones NaN).

    The single-machine functions turn the columns into doubles this way
    too (in one conversion), so the engine receives the same bits; a block
    computed on the doubles skips the labelled layout that only the whole
    result needs. A frame's columns here are all numeric (Table chose them).
    """
    if isinstance(values, pd.DataFrame):
        return _values.frame_block(values)[0]
    if isinstance(values, pd.Series):
        return values.to_numpy(dtype=np.float64, na_value=np.nan)
    return values


# Pairing by label. Two Dask series (or a frame and a series) are paired
# as pandas pairs them, partition by partition: with known divisions both
# are first cut at the union of their divisions, so that a label is in the
# same partition on both sides and each partition's union of labels is
# the whole union's share; with unknown divisions the partitions are taken
# as they come (as Dask's own arithmetic takes them), so they must be as
# many, and a label pairs only within its partition.

def _repartitioned(first, second, names):
    """Both cut alike: at the union of their divisions when known, else as they are (as many partitions)."""
    if first.known_divisions and second.known_divisions:
        if first.divisions != second.divisions:
            divisions = sorted(set(first.divisions) | set(second.divisions))
            first = first.repartition(divisions=divisions, force=True)
            second = second.repartition(divisions=divisions, force=True)
        return first, second, first.divisions
    if first.npartitions != second.npartitions:
        raise ValueError("%s and %s must be in as many partitions when their divisions are unknown, not %d and %d "
                         "(set their index with known divisions, or repartition one like the other)"
                         % (names[0], names[1], first.npartitions, second.npartitions))
    return first, second, (None,) * (first.npartitions + 1)


def _aligned_pair(x, y):
    x, y, _ = _values.align(x, y)
    return x, y


def _item(values, key):
    return values[key]


def aligned_series(x, y):
    """Two Dask Series as lists of Delayed partitions paired by label, and the result's divisions."""
    x, y, divisions = _repartitioned(x, y, ("x", "y"))
    pairs = [delayed(_aligned_pair)(a, b) for a, b in zip(x.to_delayed(), y.to_delayed())]
    return [delayed(_item)(pair, 0) for pair in pairs], [delayed(_item)(pair, 1) for pair in pairs], divisions


# The names of the two columns a frame gains when paired with a series:
# the series, and whether the frame has the row.
OTHER_COLUMN = "__duostat_other__"
PRESENT_COLUMN = "__duostat_present__"


def _joined(frame, other):
    """A frame's partition with the series paired by label as two more columns: the series, and its own rows."""
    aligned, series, _ = _values.align(frame, other, ("data", "other"))
    joined = aligned.copy()
    joined[OTHER_COLUMN] = series.to_numpy() if not isinstance(series, pd.Series) else series
    joined[PRESENT_COLUMN] = aligned.index.isin(frame.index) if aligned is not frame else True
    return joined


def aligned_frame(data, other):
    """A Dask DataFrame paired by label with a Dask Series: (data, other, present), each a Dask object.

    `present` is a Dask Series of booleans, True on the rows of data's own
    labels (the rows a result keeps), or None when no row was added.
    """
    data, other, divisions = _repartitioned(data, other, ("data", "other"))
    meta = data._meta.copy()
    meta[OTHER_COLUMN] = other._meta.astype(np.float64) if other._meta.dtype.kind in "iub" else other._meta
    meta[PRESENT_COLUMN] = np.array([], dtype=bool)
    joined = dd.from_delayed([delayed(_joined)(a, b) for a, b in zip(data.to_delayed(), other.to_delayed())],
                             meta=meta, divisions=divisions, verify_meta=False)
    columns = list(data.columns)
    return joined[columns], joined[OTHER_COLUMN], joined[PRESENT_COLUMN]
