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
pair is computed once. For corr a block is the set of columns of a few
groups, computed as one matrix (one engine call): the lines of a finite
affine plane over the groups, so that any two groups share exactly one
block. Each pair of columns of different groups is then computed once,
and only the pairs inside a group (and each column with itself) in more
than one block. The engine's one-against-many matrix would avoid those,
but it prepares every column again in each call, which costs more than
the pairs it saves (about three times a pair's work for Kendall), so the
group width is chosen by weighing both: the pairs a block computes and the
work on each of its columns, on the cluster's workers. A matrix too cheap
to gain from spreading (its columns times the cost of a pair per row
below a measured bound) is one block on one worker. ``group_columns``
fixes the width.

The computations run where Dask sends them: on the active
``distributed.Client`` when there is one (every function first checks its
workers with ``check_workers``), else on Dask's default scheduler. By
default (``jobs=None``) a task runs the engine on its worker's threads
(every core for a worker with as many as the machine, and on Dask's local
schedulers), one engine call at a time per worker process, the other
tasks of that worker waiting their turn; ``jobs=n`` runs each task's call
on n threads, as many at once as Dask starts.

The module is in parts by what they do: ``_dask_shared`` (the cluster,
tables in row partitions, missing cells), ``_dask_blocks`` (the groups
and blocks of column pairs, and corr), ``_dask_rolling`` (rolling, with
the rows carried between partitions), ``_dask_rolling_corr`` (rolling_corr
by chunks of rows and blocks) and ``_dask_writers`` (its Zarr and CSV
output).
"""

from ._dask_blocks import corr
from ._dask_rolling import rolling
from ._dask_rolling_corr import rolling_corr
from ._dask_shared import VersionMismatchError, check_workers

__all__ = ["VersionMismatchError", "check_workers", "corr", "rolling", "rolling_corr"]
