"""One measure in every window of two series in row partitions, with rows carried between partitions.

A window at the start of a partition reaches into the partitions before it
(after it with newest_first): each partition's task receives the
period - 1 rows it lacks from a chain of small tasks, each of which adds
its partition's rows to what it received and passes on the last period - 1
of them, so that a window may be longer than any partition.
"""

import dask.array as da
import dask.dataframe as dd
import numpy as np
import pandas as pd
from dask import delayed

import duostat
from duostat import _values

from ._dask_shared import (aligned_series, checked_client, engine_threads, first_missing, index_label, missing_message, series_pieces,
                           slice_rows, stack_rows)

class Carried:
    """What a partition's task receives from the chain of tasks before it.

    In time order: `x` and `y`, the last period - 1 rows of the partitions
    before it (fewer where they hold fewer; None before the first); with
    newest_first, the first period - 1 rows of those after it. `rows` counts
    the rows of the partitions before it, and `first_missing` is the first
    missing value among them, (row, 0 for x or 1 for y, index label), or
    None; both are kept in time order only, or for missing="raise".
    """

    __slots__ = ("x", "y", "rows", "first_missing")

    def __init__(self, x=None, y=None, rows=0, first_missing=None):
        self.x, self.y, self.rows, self.first_missing = x, y, rows, first_missing


def _advance(before, x, y, keep, find_missing):
    """What the next partition receives: `before` with this partition's rows x and y added.

    The first missing value is looked for only when `find_missing`; `keep`
    None carries no rows (newest_first, where the rows come from after).
    """
    first = before.first_missing
    if find_missing and first is None:
        first = _pair_missing(x, y, before.rows)
    tail_x, tail_y = None, None
    if keep is not None:
        tail_x, tail_y = stack_rows([before.x, x]), stack_rows([before.y, y])
        tail_x = slice_rows(tail_x, max(0, len(tail_x) - keep), len(tail_x))
        tail_y = slice_rows(tail_y, max(0, len(tail_y) - keep), len(tail_y))
    return Carried(tail_x, tail_y, before.rows + len(x), first)


def _retreat(x, y, after, keep):
    """What the partition before this one receives with newest_first: the first `keep` rows from here on."""
    head_x, head_y = stack_rows([x, after.x]), stack_rows([y, after.y])
    return Carried(slice_rows(head_x, 0, keep), slice_rows(head_y, 0, keep))


def _item(values, key):
    return values[key]


def _pair_missing(x, y, start):
    """The first missing value of x and y by row (x before y), as (row + start, 0 or 1, index label)."""
    found = []
    for column, series in enumerate((x, y)):
        cell = first_missing(series)
        if cell is not None:
            found.append((start + cell[0], column, index_label(series, cell[0])))
    return min(found, default=None, key=lambda cell: cell[:2])


def _rolling_part(x, y, before, after, period, options):
    """One partition's rolling values: duostat.rolling on it with the rows around it, cut back to it.

    `before` is what the chain before the partition carried (None where
    nothing is needed from it), `after` what the chain after it carried
    (newest_first only).
    """
    if len(x) != len(y):
        raise ValueError("x and y must have the same length in every partition, not %d and %d rows in one of"
                         " them (give both from one DataFrame, or partitioned alike)" % (len(x), len(y)))
    if options["missing"] == "raise":
        first = before.first_missing or _pair_missing(x, y, before.rows)
        if first is not None:
            raise ValueError(missing_message("xy"[first[1]], first[0], first[2]))
    before_x, before_y = (before.x, before.y) if before is not None else (None, None)
    after_x, after_y = (after.x, after.y) if after is not None else (None, None)
    whole_x, whole_y = stack_rows([before_x, x, after_x]), stack_rows([before_y, y, after_y])
    threads, turn = engine_threads(options["jobs"])
    with turn:
        result = duostat.rolling(whole_x, whole_y, period, **dict(options, jobs=threads))
    start = 0 if before_x is None else len(before_x)
    if isinstance(result, (pd.Series, pd.DataFrame)):
        return result.iloc[start:start + len(x)]
    if isinstance(result, dict):
        return {name: values[start:start + len(x)] for name, values in result.items()}
    return result[start:start + len(x)]


def rolling(x, y, period, measure="pearson", output="coefficient", *, min_periods=None, missing="omit",
            rules="statistic", newest_first=False, data=None, jobs=None, client=None, mode="library"):
    """One measure in every window of x and y in row partitions: a lazy Dask Series on their paired labels.

    ``x`` and ``y`` are Dask Series (or, with ``data`` a Dask DataFrame,
    two of its column labels), or 1-D Dask arrays in partitions of the
    same lengths. The arguments are those of ``duostat.rolling``, and so
    are the values, bit for bit: the result computes to what
    ``duostat.rolling`` gives on the whole of x and y (a Series on their
    paired index; a DataFrame for several outputs; for arrays a Dask
    array, or a dict of them).

    Two Series are paired by label as ``duostat.rolling`` pairs them: with
    known divisions both are cut at the union of their divisions, and each
    partition's labels paired, which is the pairing of the whole; with
    unknown divisions (as in Dask's own arithmetic) the partitions must be
    as many and a label is paired only within its partition, so the
    result is the single-machine one only where the partitions hold the
    same labels. A label repeated within a partition is the single-machine
    ValueError, raised when the partition is computed.

    Each partition is computed with the ``period - 1`` rows before it (in
    time order) or after it (``newest_first=True``), taken from as many
    neighbouring partitions as hold them: each task passes the rows it
    needs on to the next, so a window may be longer than any partition.
    With missing="raise" the error names the first missing value by row
    (x before y), whichever task meets it.
    """
    client = checked_client(client)
    if data is not None:
        if not isinstance(data, dd.DataFrame):
            raise TypeError("data must be a Dask DataFrame, not %s" % type(data).__name__)
        x, y = data[x], data[y]
    divisions = None
    if isinstance(x, dd.Series) and isinstance(y, dd.Series):
        x_parts, y_parts, divisions = aligned_series(x, y)
        x_lengths = y_lengths = None
    else:
        x_parts, x_lengths = series_pieces(x, "x")
        y_parts, y_lengths = series_pieces(y, "y")
    if len(x_parts) != len(y_parts) or x_lengths != y_lengths:
        raise ValueError("x and y must be in partitions of the same lengths, not %d and %d partitions (give both "
                         "from one DataFrame, or rechunk one like the other)" % (len(x_parts), len(y_parts)))
    options = dict(measure=measure, output=output, min_periods=min_periods, missing=missing, rules=rules,
                   newest_first=newest_first, jobs=jobs, mode=mode)
    series = isinstance(x, dd.Series)
    empty_x = x._meta if series else np.empty(0, dtype=x.dtype)
    empty_y = y._meta if series else np.empty(0, dtype=y.dtype)
    # The arguments checked, and the result's type, as duostat.rolling gives them.
    meta = duostat.rolling(empty_x, empty_y, period, **options)
    options["missing"] = _values.missing_name(missing)
    # The rows before a window's last that it reaches (after it with
    # newest_first): those of the longest window.
    first, last = _values.window_rows(period, False, period, period - 1)
    keep = last - first
    count = len(x_parts)
    raising = options["missing"] == "raise"
    # The chain in time order carries rows unless newest_first, and the
    # rows counted and the first missing value with missing="raise".
    forwarding = raising or not newest_first
    forward = [Carried()]
    if forwarding:
        for number in range(count - 1):
            forward.append(delayed(_advance)(forward[-1], x_parts[number], y_parts[number],
                                             None if newest_first else keep, raising))
    backward = [None] * count
    if newest_first:
        after = Carried()
        for number in range(count - 1, 0, -1):
            after = delayed(_retreat)(x_parts[number], y_parts[number], after, keep)
            backward[number - 1] = after
    parts = [delayed(_rolling_part)(x_parts[number], y_parts[number], forward[number] if forwarding else None,
                                    backward[number], period, options) for number in range(count)]
    if series:
        return dd.from_delayed(parts, meta=meta, divisions=divisions if divisions is not None else x.divisions,
                               verify_meta=False)
    if isinstance(meta, dict):
        return {name: da.concatenate([da.from_delayed(delayed(_item)(part, name),
                                                      (length,), dtype=np.float64)
                                      for part, length in zip(parts, x_lengths)])
                for name in meta}
    return da.concatenate([da.from_delayed(part, (length,), dtype=np.float64)
                           for part, length in zip(parts, x_lengths)])
