"""The rolling matrix of a table in row partitions: chunks of rows by blocks of column pairs.

The rows are cut into chunks, each computed with the rows its windows
reach in the chunks around it; the columns into groups, and the pairs into
blocks of one group (its square) or two (the cross pairs), each block of
each chunk one task whose values a writer (_dask_writers) keeps, or writes
to a Zarr store or a CSV file.
"""

import math
import os

import dask
import dask.array as da
import dask.dataframe as dd
import numpy as np
from dask import delayed

import duostat
from duostat import _values

from ._dask_blocks import Tiling, choose_tiling, several_outputs
from ._dask_shared import (Table, aligned_frame, as_doubles, checked_client, compute, engine_threads, first_missing, index_label,
                           missing_message, series_pieces, side_by_side, take_rows, task_slots, whole_number)
from ._dask_writers import CsvWriter, Keep, ZarrWriter, create_store, output_kind, rolling_frame

# The most a block's task should hold of its results, in bytes.
_BLOCK_BYTES = 2**30
# The fewest rows of a chunk of rolling_corr by default, in periods.
_CHUNK_PERIODS = 8


def widest_block(rows):
    """The most columns a block of rolling_corr may have over `rows` rows: its results within _BLOCK_BYTES."""
    return max(2, math.isqrt(_BLOCK_BYTES // (8 * max(rows, 1))))


def _survey(table, other, raising):
    """A partition's rows, its other's rows, and with `raising` its first missing cell (other as column -1)."""
    first = None
    if raising:
        cells = []
        found = first_missing(table)
        if found is not None:
            cells.append((found[0], found[1], index_label(table, found[0])))
        if other is not None:
            found = first_missing(other)
            if found is not None:
                cells.append((found[0], -1, index_label(other, found[0])))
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
    block = side_by_side(pieces)
    values = as_doubles(block)
    threads, turn = engine_threads(options["jobs"])
    options = dict(options, jobs=threads)
    with turn:
        if split is not None:
            values = _cross(values, split, period, options)
        else:
            values = duostat.rolling_corr(values, period, other=None if other is None else as_doubles(other),
                                          **options)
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


def _assemble(values, placements, shape, index, labels, pairs, present=None):
    """A chunk of rows of the whole result from its blocks' values (each cell from the block that owns it).

    `present`: which of the chunk's rows the result keeps (a frame's own
    rows, against an other series paired by label), None for all.
    """
    whole = np.empty(shape)
    for block, cells in zip(values, placements):
        for target, source in cells:
            whole[(slice(None),) + target] = block[(slice(None),) + source]
    if present is not None:
        keep = np.asarray(present, dtype=bool)
        whole, index = whole[keep], index[keep]
    return whole if index is None else rolling_frame(whole, index, labels, pairs)


def rolling_corr(data, period, method="pearson", other=None, output="coefficient", min_periods=None,
                 missing="omit", newest_first=False, *, rules="statistic", path=None, chunk_rows=None,
                 group_columns=None, jobs=None, client=None, mode="library"):
    """Rolling values of one measure over every pair of columns (or each against ``other``), in blocks.

    ``data`` is a Dask DataFrame (its numeric columns) or a 2-D Dask array;
    ``other`` None, or a Dask Series (paired with a DataFrame by label, as
    duostat.dask.rolling pairs two Series: the windows run over the union
    of the labels and a Dask result keeps data's rows, as
    ``duostat.rolling_corr`` does; a store or CSV files hold the union's
    rows, each with its label) or a 1-D Dask array partitioned like data.
    The other arguments are those of ``duostat.rolling_corr``, and the
    values its bits: the value of columns a and b at row i is
    ``duostat.rolling(data[a], data[b], period, ...)[i]`` on the whole data.

    The rows are cut into chunks of ``chunk_rows`` rows (by default the
    partitions when each holds at least 8 periods, else chunks of the
    longest partition or 8 periods, whichever is longer, since a chunk also
    computes, and drops, the windows of the ``period - 1`` rows it borrows
    from its neighbours); the columns into groups of ``group_columns`` and
    blocks of groups (duostat.dask's docstring), so that each task receives only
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
    several = several_outputs(method, output)
    if several is not None:
        if path is not None:
            raise ValueError("a store or a folder takes one output, not %d: give each its own path" % len(several))
        return {key: rolling_corr(data, period, method, other, number, min_periods, missing, newest_first,
                                  rules=rules, chunk_rows=chunk_rows, group_columns=group_columns, jobs=jobs,
                                  client=client, mode=mode) for key, number in several}
    client = checked_client(client)
    present_parts = None
    if isinstance(data, dd.DataFrame) and isinstance(other, dd.Series):
        data, other, present = aligned_frame(data, other)
        present_parts = present.to_delayed()
    table = Table(data)
    path = None if path is None else os.fspath(path)
    pairs = other is None
    other_parts, empty_other = None, None
    if not pairs:
        other_parts, _ = series_pieces(other, "other")
        empty_other = other._meta if isinstance(other, dd.Series) else np.empty(0, dtype=other.dtype)
        if len(other_parts) != table.npartitions:
            raise ValueError("other must be in as many partitions as data, not %d and %d"
                             % (len(other_parts), table.npartitions))
    options = dict(method=method, output=output, min_periods=min_periods, missing=missing, rules=rules,
                   newest_first=newest_first, jobs=jobs, mode=mode)
    # The arguments checked as duostat.rolling_corr checks them.
    meta = duostat.rolling_corr(table.empty(), period, other=empty_other, **options)
    # The names as the engine's table has them, whatever the spelling given.
    options.update(method=_values.measure_name(_values.measure_number(method, "method")),
                   missing=_values.missing_name(missing))
    kind = output_kind(path)
    lengths = _row_counts(client, table, other_parts, options["missing"] == "raise")
    total = sum(lengths)
    step = _chunk_step(lengths, period, chunk_rows, kind)
    chunks = _chunks(lengths, step)
    reaches = [_chunk_reach(period, newest_first, total, a, b) for a, b in chunks]
    slots = task_slots(client, jobs)
    if pairs:
        tallest = max((hi - lo for lo, hi in reaches), default=0)
        tiling = choose_tiling(table.k, group_columns, slots, table.npartitions, widest_block(tallest),
                               len(chunks) if kind == "zarr" else 0, rectangles=True)
    else:
        tiling = Tiling.alone(table.k, -(-table.k // (4 * slots)) if group_columns is None else
                              whole_number(group_columns, "group_columns"))
    placements = [tiling.cells(number, pairs) for number in range(len(tiling.blocks))]
    shape = (total, table.k, table.k) if pairs else (total, table.k)
    if kind == "zarr":
        create_store(client, path, table, tiling, step, shape,
                     dict(method=options["method"], output=str(output), period=period, min_periods=min_periods,
                          missing=options["missing"], newest_first=bool(newest_first)))
    elif kind == "csv":
        os.makedirs(path, exist_ok=True)

    group_pieces = [table.pieces(lo, hi) for lo, hi in tiling.groups]
    index_parts = [delayed(_index_of)(piece) for piece in group_pieces[0]] if table.frame and tiling.groups else None
    tasks, outputs = [], []
    for row_number, ((a, b), (lo, hi)) in enumerate(zip(chunks, reaches)):
        taken = [take_rows(pieces, lengths, lo, hi) for pieces in group_pieces]
        other_taken = None if pairs else take_rows(other_parts, lengths, lo, hi)
        block_tasks = []
        for number, block in enumerate(tiling.blocks):
            if kind == "zarr":
                sink = ZarrWriter(path, a, placements[number])
            elif kind == "csv":
                name = ("rows-%05d-block-%04d.csv" if pairs else "rows-%05d-columns-%04d.csv") % (row_number, number)
                sink = CsvWriter(os.path.join(path, name), pairs, a)
            else:
                sink = Keep()
            split = tiling.groups[block[0]][1] - tiling.groups[block[0]][0] if len(block) == 2 else None
            with dask.annotate(priority=tiling.offsets(number)[1]):
                block_tasks.append(delayed(_rolling_block)([taken[g] for g in block], other_taken, a - lo,
                                                           b - a, period, options, split, sink))
        tasks.extend(block_tasks)
        if kind is None:
            index = take_rows(index_parts, lengths, a, b) if index_parts is not None else None
            present = take_rows(present_parts, lengths, a, b) if present_parts is not None else None
            outputs.append(delayed(_assemble)(block_tasks, placements, (b - a,) + shape[1:], index, table.labels,
                                              pairs, present))
    if kind is None:
        if table.frame:
            divisions = table.data.divisions if step is None and not pairs else None
            return dd.from_delayed(outputs, meta=meta, divisions=divisions, verify_meta=False)
        if not outputs:
            return da.empty(shape)
        return da.concatenate([da.from_delayed(part, (b - a,) + shape[1:], dtype=np.float64)
                               for part, (a, b) in zip(outputs, chunks)])
    written = compute(client, tasks)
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
    surveys = compute(client, [delayed(_survey)(whole[number], None if other_parts is None else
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
        raise ValueError(missing_message(what, row, label))
    return lengths


def _chunk_step(lengths, period, chunk_rows, kind):
    """The rows of each chunk of rolling_corr, or None for the partitions (see rolling_corr)."""
    least = _CHUNK_PERIODS * period
    if chunk_rows is not None:
        step = whole_number(chunk_rows, "chunk_rows")
        if step < 1:
            raise ValueError("chunk_rows must be 1 or more, not %d" % step)
        return step
    if kind != "zarr" and all(rows >= least for rows in lengths[:-1]):
        return None
    return max(max(lengths, default=1), least)


def _chunk_reach(period, newest_first, total, a, b):
    """(lo, hi): rows lo .. hi - 1, those that the windows of positions a .. b - 1 cover (the engine says which)."""
    if newest_first:
        return a, _values.window_rows(period, True, total, b - 1)[1] + 1
    return _values.window_rows(period, False, total, a)[0], b


def _chunks(lengths, step):
    """The chunks of rows as (first, stop): the partitions for a step of None, else `step` rows each."""
    if step is None:
        edges = np.concatenate([[0], np.cumsum(lengths)]).astype(int).tolist()
        return [(edges[i], edges[i + 1]) for i in range(len(lengths))]
    total = sum(lengths)
    return [(lo, min(total, lo + step)) for lo in range(0, total, step)]
