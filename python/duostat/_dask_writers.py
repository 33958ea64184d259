"""Where the blocks of the rolling matrix go: back to the client, into a Zarr store, or to CSV files."""

import os

import numpy as np
import pandas as pd

import duostat

from ._dask_shared import compute

class Keep:
    """The sink of a Dask result: the values go back to be assembled."""

    def __call__(self, values, block, start, count):
        return values


class ZarrWriter:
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


class CsvWriter:
    """Writes the block's values at the chunk's rows to one CSV file, in duostat.rolling_corr's layout."""

    def __init__(self, file, pairs, first_row):
        self.file, self.pairs, self.first_row = file, pairs, first_row

    def __call__(self, values, block, start, count):
        if isinstance(block, pd.DataFrame):
            index, labels = block.index[start:start + count], block.columns
        else:
            # An array's rows by position, its columns by number.
            index, labels = pd.RangeIndex(self.first_row, self.first_row + count), pd.RangeIndex(block.shape[1])
        rolling_frame(values, index, labels, self.pairs).to_csv(self.file)
        return self.file


def rolling_frame(values, index, labels, pairs):
    """Rolling values (rows, k, k) or (rows, k) in duostat.rolling_corr's DataFrame layout."""
    if not pairs:
        return pd.DataFrame(values, index=index, columns=labels.copy())
    rows = pd.MultiIndex.from_product([index, labels], names=[index.name, labels.name])
    return pd.DataFrame(values.reshape(len(index) * len(labels), len(labels)), index=rows, columns=labels.copy())


def output_kind(path):
    """What a path asks for: "zarr" for a path ending in .zarr, "csv" for a new or empty folder, None for none."""
    if path is None:
        return None
    if path.rstrip("/\\").endswith(".zarr"):
        return "zarr"
    if os.path.exists(path) and (not os.path.isdir(path) or os.listdir(path)):
        raise ValueError("%s exists and is not an empty folder: give a new folder for the CSV files, or a path"
                         " ending in .zarr for a Zarr store" % path)
    return "csv"


def create_store(client, path, table, tiling, step, shape, arguments):
    """A new Zarr store at path: "values" (NaN until written), the frame's "index", labels and arguments."""
    import zarr
    store = zarr.open_group(path, mode="w-")
    width = tiling.groups[0][1] - tiling.groups[0][0] if tiling.groups else 1
    # Uncompressed: correlations and p-values hardly compress, and
    # compressing them would take about a fifth of the run.
    store.create_dataset("values", shape=shape, chunks=(step,) + (width,) * (len(shape) - 1), dtype="f8",
                         fill_value=np.nan, compressor=None)
    if table.frame:
        values = compute(client, [table.data.index])[0].to_numpy()
        if values.dtype.kind not in "biufcmM":
            values = values.astype(str)
        store.create_dataset("index", data=values)
        store.attrs["columns"] = [str(label) for label in table.labels]
    store.attrs.update(arguments, duostat_version=duostat.__version__)
