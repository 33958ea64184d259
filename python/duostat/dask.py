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
