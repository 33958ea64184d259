"""duostat.dask against the single-machine functions, on Dask's synchronous scheduler.

Every result is compared bit for bit (NaN included) with duostat.corr,
duostat.rolling or duostat.rolling_corr on the whole data, on data whose
partitions are shorter than the period and hold missing values, for several
ways of cutting the columns into blocks. Skipped without Dask, unless
DUOSTAT_TEST_REQUIRE_DASK is set. The run on a cluster of worker processes
is dask_cluster.py.
"""
import itertools
import os
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import unittest.mock

try:
    import dask
    import dask.array as da
    import dask.dataframe as dd
    import numpy as np
    import pandas as pd
except ImportError:
    if os.environ.get("DUOSTAT_TEST_REQUIRE_DASK"):
        raise
    dask = None

import duostat

if dask is not None:
    from dask import delayed
    import duostat.dask as ddask
    from duostat import _dask_blocks, _dask_shared


def same_bits(got, want):
    got, want = np.asarray(got, dtype=np.float64), np.asarray(want, dtype=np.float64)
    return got.shape == want.shape and np.array_equal(got.view(np.uint64), want.view(np.uint64))


def partitions(result):
    """A Dask DataFrame's partitions stacked by NumPy (pandas' concat would write new NaN into all-NaN parts)."""
    return np.concatenate([np.asarray(part) for part in dask.compute(*result.to_delayed(), scheduler="sync")])


def sample(rows=61, k=7, seed=3):
    """A frame of rounded values (ties) with missing ones, a nullable column, and a text column duostat skips."""
    rng = np.random.default_rng(seed)
    values = rng.normal(size=(rows, k)).round(1)
    values[rng.random((rows, k)) < 0.06] = np.nan
    frame = pd.DataFrame(values, columns=["c%d" % j for j in range(k)], index=pd.date_range("2021", periods=rows))
    frame["nullable"] = pd.array(np.where(rng.random(rows) < 0.1, None, rng.integers(0, 5, rows)), dtype="Float64")
    frame.insert(2, "text", "t")
    return frame, values


@unittest.skipIf(dask is None, "Dask is not installed")
class DaskTest(unittest.TestCase):
    def setUp(self):
        self.scheduler = dask.config.set(scheduler="sync")
        self.scheduler.__enter__()
        self.frame, self.values = sample()
        # Partitions of 5 to 9 rows: every period below is longer than some.
        self.data = dd.from_pandas(self.frame, chunksize=7).repartition(divisions=list(self.frame.index[
            [0, 5, 14, 20, 29, 35, 44, 50, 57]]) + [self.frame.index[-1]])
        self.array = da.from_array(self.values, chunks=(6, 3))

    def tearDown(self):
        self.scheduler.__exit__(None, None, None)

    def test_corr(self):
        for method in ("pearson", "kendall", "spearman"):
            for missing, min_periods in (("propagate", 1), ("omit", 50), ("library", 1)):
                want = duostat.corr(self.frame, method, missing=missing, min_periods=min_periods)
                for width in (1, 2, 3, 8, None):
                    with self.subTest(method=method, missing=missing, width=width):
                        got = ddask.corr(self.data, method, missing=missing, min_periods=min_periods,
                                         group_columns=width)
                        self.assertTrue(same_bits(got, want))
                        self.assertTrue(got.index.equals(want.index) and got.columns.equals(want.columns))
                for width in (2, None):
                    with self.subTest(method=method, missing=missing, array=True, width=width):
                        got = ddask.corr(self.array, method, missing=missing, min_periods=min_periods,
                                         group_columns=width)
                        self.assertTrue(same_bits(got, duostat.corr(self.values, method, missing=missing,
                                                                    min_periods=min_periods)))

    def test_rolling(self):
        cases = [
            dict(period=12, measure="kendall"),
            dict(period=30, measure="spearman", min_periods=3, missing="omit"),
            dict(period=12, measure="pearson", output="all", missing="library", rules="library"),
            dict(period=2, measure="spearman", output="fisher_z"),
            # Windows of two where nullable holds one value twice: NaN under
            # the statistic's rules, the library's value under its own.
            dict(period=2, measure="spearman", output="fisher_z", rules="library"),
            # Pearson's running sums go on across partitions as they slide.
            dict(period=40, measure="pearson", output="all", mode="running"),
        ]
        for case in cases:
            for newest_first in (False, True):
                options = dict(case, newest_first=newest_first)
                period = options.pop("period")
                with self.subTest(period=period, **options):
                    want = duostat.rolling(self.frame.c0, self.frame.c1, period, **options)
                    got = ddask.rolling(self.data.c0, self.data.c1, period, **options)
                    self.assertEqual(got.npartitions, self.data.npartitions)
                    self.assertEqual(got.divisions, self.data.divisions)
                    if isinstance(want, pd.Series):
                        computed = got.compute()
                        self.assertTrue(same_bits(computed, want) and computed.index.equals(want.index))
                    else:
                        self.assertTrue(same_bits(partitions(got), want))
                        self.assertTrue(got.compute().columns.equals(want.columns))
                    named = ddask.rolling("c3", "nullable", period, data=self.data, **options)
                    self.assertTrue(same_bits(partitions(named), duostat.rolling(
                        self.frame.c3, self.frame.nullable, period, **options)))
                    on_arrays = ddask.rolling(self.array[:, 0], self.array[:, 1], period, **options)
                    plain = duostat.rolling(self.values[:, 0], self.values[:, 1], period, **options)
                    if isinstance(plain, dict):
                        self.assertEqual(list(on_arrays), list(plain))
                        on_arrays, plain = list(dask.compute(*on_arrays.values())), list(plain.values())
                    self.assertTrue(same_bits(dask.compute(on_arrays)[0], plain))

    def test_rolling_corr(self):
        cases = [
            dict(period=11, method="kendall", missing="omit", min_periods=4),
            dict(period=16, method="spearman", missing="library", rules="library"),  # (a, b) and (b, a) differ
            dict(period=3, method="pearson"),
            dict(period=9, method="pearson", mode="running"),
        ]
        for case in cases:
            for newest_first in (False, True):
                options = dict(case, newest_first=newest_first)
                period = options.pop("period")
                want = duostat.rolling_corr(self.frame, period, **options)
                against = duostat.rolling_corr(self.frame, period, other=self.frame.c4, **options)
                for width in (1, 3):
                    with self.subTest(period=period, width=width, **options):
                        got = ddask.rolling_corr(self.data, period, group_columns=width,
                                                 chunk_rows=None if width == 1 else 7, **options)
                        self.assertTrue(same_bits(partitions(got), want))
                        self.assertTrue(got.compute().index.equals(want.index))
                        got = ddask.rolling_corr(self.data, period, other=self.data.c4, group_columns=width,
                                                 chunk_rows=13, **options)
                        self.assertTrue(same_bits(partitions(got), against))
                        got = ddask.rolling_corr(self.array, period, group_columns=width, **options)
                        self.assertTrue(same_bits(got.compute(), duostat.rolling_corr(self.values, period,
                                                                                      **options)))

    def test_series_are_paired_by_label(self):
        # y: c1 on labels shifted by three days, half of them, shuffled, in partitions of its own.
        y = self.frame.c1.iloc[::2].copy()
        y.index = y.index + pd.Timedelta(days=3)
        y = y.sample(frac=1.0, random_state=2)
        dask_y = dd.from_pandas(y.sort_index(), npartitions=4)
        for options in (dict(), dict(measure="kendall", min_periods=3), dict(missing="propagate", min_periods=2),
                        dict(output="all", measure="spearman", min_periods=4)):
            with self.subTest("rolling", **options):
                want = duostat.rolling(self.frame.c0, y, 6, **options)
                got = ddask.rolling(self.data.c0, dask_y, 6, **options)
                self.assertTrue(got.compute().index.equals(want.index))
                self.assertTrue(same_bits(partitions(got), want))
            with self.subTest("rolling_corr", **options):
                options = {("method" if key == "measure" else key): value for key, value in options.items()}
                want = duostat.rolling_corr(self.frame, 6, other=y, **options)
                got = ddask.rolling_corr(self.data, 6, other=dask_y, **options)
                if isinstance(want, dict):
                    self.assertEqual(list(got), list(want))
                    got, want = got["coefficient"], want["coefficient"]
                computed = got.compute()
                self.assertTrue(computed.index.equals(want.index) and computed.columns.equals(want.columns))
                self.assertTrue(same_bits(partitions(got), want))
        # Unknown divisions: each partition's labels are paired, here the same labels in another order.
        backward = dd.from_delayed([delayed(lambda part: part.iloc[::-1])(part)
                                    for part in self.data.c1.to_delayed()], meta=self.data.c1._meta)
        got = ddask.rolling(self.data.c0.clear_divisions(), backward, 5)
        self.assertTrue(same_bits(partitions(got), duostat.rolling(self.frame.c0, self.frame.c1, 5)))
        repeated = self.frame.c1.copy()
        repeated.index = repeated.index[:1].append(repeated.index[:-1])
        with self.assertRaisesRegex(ValueError, "y has the index label .* more than once"):
            ddask.rolling(self.data.c0, dd.from_pandas(repeated, npartitions=3), 5).compute()

    def test_several_outputs_give_a_dict_by_output(self):
        want = duostat.corr(self.frame, "kendall", "all", rules="library")
        got = ddask.corr(self.data, "kendall", "all", group_columns=3, rules="library")
        self.assertEqual(list(got), list(want))
        for key in want:
            self.assertTrue(same_bits(got[key], want[key]), key)
        want = duostat.rolling_corr(self.frame, 7, "pearson", output=["significance", "coefficient"])
        got = ddask.rolling_corr(self.data, 7, "pearson", output=["significance", "coefficient"])
        self.assertEqual(list(got), ["significance", "coefficient"])
        for key in want:
            self.assertTrue(same_bits(partitions(got[key]), want[key]), key)

    def test_rolling_corr_to_files(self):
        want = duostat.rolling_corr(self.frame, 9, "kendall", min_periods=5, missing="omit")
        with tempfile.TemporaryDirectory() as folder:
            for width, chunk_rows in ((2, None), (3, 8)):
                path = os.path.join(folder, "w%d.zarr" % width)
                store = ddask.rolling_corr(self.data, 9, "kendall", min_periods=5, missing="omit",
                                           group_columns=width, chunk_rows=chunk_rows, path=path)
                values = store["values"]
                self.assertEqual(values.chunks[1:], (width, width))
                self.assertTrue(same_bits(values[:].reshape(want.shape), want))
                self.assertTrue((store["index"][:] == self.frame.index.to_numpy()).all())
                self.assertEqual(store.attrs["columns"], list(want.columns))
                with self.assertRaises(Exception):  # never over an existing store
                    ddask.rolling_corr(self.data, 9, path=path)
                files = ddask.rolling_corr(self.data, 9, "kendall", min_periods=5, missing="omit",
                                           group_columns=width, chunk_rows=chunk_rows,
                                           path=os.path.join(folder, "csv%d" % width))
                # Every block's file in rolling_corr's layout of its columns, the cells that
                # another block delivers empty; together they hold every value once.
                found = {}
                for file in files:
                    block = pd.read_csv(file, index_col=[0, 1], parse_dates=[0], float_precision="round_trip")
                    cells = block.stack()  # the values, without the empty fields
                    for key, value in cells.items():
                        self.assertNotIn(key, found)
                        found[key] = value
                expected = want.stack()
                self.assertEqual(sorted(found), sorted(expected.index))
                self.assertTrue(same_bits([found[key] for key in expected.index], expected))

    def test_missing_raise_names_the_first_missing_cell(self):
        frame = self.frame.drop(columns="nullable")
        clean = frame.fillna(0.5)
        for row, column in ((37, "c5"), (37, "c1"), (6, "c6")):
            dirty = clean.copy()
            dirty.loc[dirty.index[37], "c5"] = np.nan
            dirty.loc[dirty.index[row], column] = np.nan
            data = dd.from_pandas(dirty, npartitions=7)
            calls = [
                (lambda d: ddask.corr(d, missing="raise", group_columns=2),
                 lambda f: duostat.corr(f, missing="raise")),
                (lambda d: ddask.rolling(d.c4, d[column], 10, missing="raise").compute(),
                 lambda f: duostat.rolling(f.c4, f[column], 10, missing="raise")),
                (lambda d: ddask.rolling_corr(d, 10, missing="raise", group_columns=2),
                 lambda f: duostat.rolling_corr(f, 10, missing="raise")),
                (lambda d: ddask.rolling_corr(d.drop(columns=column), 10, other=d[column], missing="raise"),
                 lambda f: duostat.rolling_corr(f.drop(columns=column), 10, other=f[column], missing="raise")),
            ]
            for distributed, single in calls:
                with self.subTest(row=row, column=column):
                    with self.assertRaises(ValueError) as expected:
                        single(dirty)
                    with self.assertRaises(ValueError) as raised:
                        distributed(data)
                    self.assertEqual(str(raised.exception), str(expected.exception))

    def test_engine_calls_take_turns_on_every_core(self):
        # On the threaded scheduler with jobs=None, each block's call gets
        # every core (threads 0) and no two run at once, and without a
        # cluster a matrix left to choose its blocks is one call.
        calls, running, most = [], [0], [0]
        lock = threading.Lock()
        single = duostat.corr

        def watched(values, *arguments, **options):
            if len(values):
                with lock:
                    running[0] += 1
                    most[0] = max(most[0], running[0])
                    calls.append(arguments[4])
                time.sleep(0.02)
                with lock:
                    running[0] -= 1
            return single(values, *arguments, **options)

        wide = dd.from_pandas(pd.DataFrame(np.random.default_rng(5).normal(size=(40, 24))), npartitions=3)
        with unittest.mock.patch.object(duostat, "corr", watched), dask.config.set(scheduler="threads"):
            ddask.corr(wide, "kendall", group_columns=3)
            self.assertEqual((most[0], set(calls)), (1, {0}))
            self.assertGreater(len(calls), 1)
            del calls[:]
            ddask.corr(wide, "kendall")
            self.assertEqual(calls, [0])

    def test_blocks_deliver_every_pair_of_groups_once(self):
        cases = [(1, 1), (2, 1), (3, 1), (10, 1), (50, 3), (121, 1), (130, 1), (400, 4), (7, 2)]
        for (k, width), make in itertools.product(cases, (_dask_blocks.Tiling, _dask_blocks.Tiling.rectangles)):
            tiling = make(k, width)
            owner = {}
            for number, owned in enumerate(tiling.owned):
                for g, h in owned:
                    self.assertNotIn((g, h), owner)
                    self.assertIn(g, tiling.blocks[number])
                    self.assertIn(h, tiling.blocks[number])
                    owner[(g, h)] = number
            self.assertEqual(len(owner), len(tiling.groups) ** 2, (k, width))
            self.assertEqual([hi - lo for lo, hi in tiling.groups].count(width), k // width)

    def test_errors(self):
        with self.assertRaisesRegex(ValueError, "period"):
            ddask.rolling(self.data.c0, self.data.c1, 1)
        with self.assertRaisesRegex(ValueError, "as many partitions when their divisions are unknown, not 9 and 2"):
            ddask.rolling(self.data.c0.clear_divisions(), dd.from_pandas(self.frame.c1, npartitions=2)
                          .clear_divisions(), 5)
        with self.assertRaisesRegex(ValueError, "one output"):
            ddask.rolling_corr(self.data, 5, output="all", path=os.path.join(tempfile.gettempdir(), "all.zarr"))
        with self.assertRaisesRegex(ValueError, "min_periods"):
            ddask.rolling_corr(self.data, 5, min_periods=6)
        with self.assertRaisesRegex(ValueError, "method"):
            ddask.corr(self.data, "cosine")
        with self.assertRaisesRegex(TypeError, "Dask DataFrame"):
            ddask.corr(self.frame)
        with tempfile.TemporaryDirectory() as folder:
            open(os.path.join(folder, "file"), "w").close()
            with self.assertRaisesRegex(ValueError, "not an empty folder"):
                ddask.rolling_corr(self.data, 5, path=folder)

    def test_check_workers(self):
        class Client:
            def __init__(self, answers):
                self.answers = answers

            def run(self, function):
                return self.answers

        here = (duostat.__version__, duostat.engine_path())
        self.assertEqual(ddask.check_workers(Client({"tcp://a:1": here})), {"tcp://a:1": here})
        self.assertEqual(ddask.check_workers(None), {})  # no cluster: nothing to check
        for answer, named in (((("0.9.0", "/old/engine.so")), "duostat 0.9.0"),
                              ((None, "ImportError: No module named 'duostat'"), "ImportError: No module named")):
            with self.assertRaises(ddask.VersionMismatchError) as raised:
                ddask.check_workers(Client({"tcp://a:1": here, "tcp://b:2": answer}))
            self.assertIn("tcp://b:2: " + named, str(raised.exception))
            self.assertNotIn("tcp://a:1", str(raised.exception))
        # What a worker answers, run here.
        self.assertEqual(_dask_shared.worker_duostat(), here)

    def test_importing_duostat_leaves_dask_alone(self):
        code = "import sys, duostat; duostat.corr([[1.0, 2.0], [2.0, 1.0], [3.0, 3.0]]); print('dask' in sys.modules)"
        result = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, timeout=60)
        self.assertEqual((result.returncode, result.stdout.strip()), (0, "False"), result.stderr)


if __name__ == "__main__":
    unittest.main()
