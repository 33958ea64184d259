"""duostat.rolling against windows built and computed here through the
library's exports (oracle.py): time order and the host's order, short
windows and min_periods, each missing-value policy, several outputs at once,
with and without NumPy and pandas, on one thread and on many.

Runs like test_duostat.py. With DUOSTAT_TEST_REQUIRE_NUMPY=1 the tests fail
instead of skipping when NumPy or pandas is missing.
"""

import array
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest

import duostat
import fresh_interpreter
import oracle
from oracle import bits, first_difference

from oracle import numpy, pandas

NAN = float("nan")
INF = float("inf")


def setUpModule():
    if os.environ.get("DUOSTAT_TEST_REQUIRE_NUMPY") == "1" and (numpy is None or pandas is None):
        raise RuntimeError("DUOSTAT_TEST_REQUIRE_NUMPY=1, but NumPy or pandas cannot be imported")


def series(seed, length, kind):
    generator = random.Random(seed)
    if kind == "normal":
        return [generator.gauss(0.0, 1.0) for _ in range(length)]
    if kind == "ties":
        return [float(generator.randint(0, 4)) for _ in range(length)]
    raise ValueError(kind)


def columns_of(result, names):
    """The values of each output, from a dict of arrays (or lists)."""
    return [list(result[name]) for name in names]


class AgainstWindowsBuiltHere(unittest.TestCase):
    # Short series (windows of 2 to 5 values, an empty series), ties, NaN,
    # None and infinities (which are values, not missing), and missing
    # values at both ends.
    SERIES = [("%d values" % length, series(length, length, "normal"), series(100 + length, length, "normal"))
              for length in (0, 1, 2, 3, 5, 7)] + [
        ("normal", series(1, 40, "normal"), series(2, 40, "normal")),
        ("ties", series(3, 30, "ties"), series(4, 30, "ties")),
        ("missing and infinity", [1.0, NAN, 3.0, 4.0, INF, 6.0, 7.0, None, -INF, 10.0, 2.0, 5.0, 4.0, 4.0],
         [2.0, 1.0, 4.0, 3.0, 6.0, 5.0, -INF, 7.0, 10.0, 9.0, NAN, 1.0, 1.0, 3.0]),
        ("missing at both ends", [None, 2.0, 3.0, 1.0, 5.0, 4.0, 7.0, 2.0], [1.0, 3.0, 2.0, 5.0, 4.0, 7.0, 6.0, NAN]),
    ]
    # (period, min_periods): pandas' default, shorter windows allowed down
    # to 1 (that is 2 pairs), a period longer than every series.
    PERIODS = [(2, None), (3, None), (3, 1), (5, None), (5, 2), (5, 4), (20, None), (20, 3)]
    POLICIES = ("propagate", "omit", "library")

    def test_each_policy_order_and_period(self):
        compared = 0
        for label, x, y in self.SERIES:
            for measure in duostat.OUTPUTS:
                outputs = oracle.library_outputs(measure)
                names = [name for name, _ in outputs]
                for period, min_periods in self.PERIODS:
                    for policy in self.POLICIES:
                        for newest_first in (False, True):
                            actual = duostat.rolling(x, y, period, measure, names, min_periods=min_periods,
                                                     missing=policy, newest_first=newest_first, jobs=2, rules="library")
                            for name, number in outputs:
                                expected = oracle.rolling(measure, number, x, y, period, min_periods, policy,
                                                          newest_first)
                                with self.subTest(label, measure=measure, output=name, period=period,
                                                  min_periods=min_periods, policy=policy, newest_first=newest_first):
                                    self.assertEqual(len(actual[name]), len(x))
                                    self.assertEqual(bits(actual[name]), bits(expected),
                                                     first_difference(actual[name], expected))
                                compared += 1
        self.assertEqual(compared, len(self.SERIES) * 13 * len(self.PERIODS) * len(self.POLICIES) * 2)

    def test_time_order_is_the_exports_backward_call_and_newest_first_its_forward_call(self):
        # The conventions' definitions themselves, on a series of no missing
        # values: row i is Export(x, 0, y, 0, i + 1, 0, period) once i + 1 >= 6,
        # element i with newest_first is Export(x, 1, y, 1, len, i, period)
        # wherever its window holds period pairs.
        x, y = series(5, 25, "normal"), series(6, 25, "ties")
        length, period = len(x), 7
        for measure in duostat.OUTPUTS:
            for name, number in oracle.library_outputs(measure):
                with self.subTest(measure=measure, output=name):
                    in_time = duostat.rolling(x, y, period, measure, name, rules="library")
                    host = duostat.rolling(x, y, period, measure, name, newest_first=True, rules="library")
                    self.assertEqual(bits(in_time[period - 1:]),
                                     bits([oracle.direct(measure, x, 0, y, 0, row + 1, 0, period, number)
                                           for row in range(period - 1, length)]))
                    self.assertEqual(bits(host[:length - period + 1]),
                                     bits([oracle.direct(measure, x, 1, y, 1, length, shift, period, number)
                                           for shift in range(length - period + 1)]))

    def skip_without_kendall_statistics(self, measure):
        if measure == "kendall" and not oracle.engine_has_kendall_statistics():
            self.skipTest(oracle.WITHOUT_KENDALL_STATISTICS)

    def test_raise_names_the_first_missing_value_and_otherwise_is_propagate(self):
        cases = [
            ([1.0, 2.0, 3.0, None, 5.0, 6.0, 7.0], [1.0, 3.0, 2.0, 5.0, 4.0, NAN, 6.0], "x at position 3"),
            ([1.0, 2.0, 3.0, 4.0, 5.0, 6.0, NAN], [1.0, NAN, 2.0, 5.0, 4.0, 5.0, 6.0], "y at position 1"),
            # On one row, x's value is named before y's.
            ([1.0, 2.0, NAN, 4.0, 5.0, 6.0, 7.0], [1.0, 3.0, None, 5.0, 4.0, 5.0, 6.0], "x at position 2"),
        ]
        for x, y, where in cases:
            for newest_first in (False, True):
                with self.subTest(where, newest_first=newest_first):
                    with self.assertRaisesRegex(ValueError, r"the value of %s is missing \(missing='raise'\)" % where):
                        duostat.rolling(x, y, 3, "spearman", missing="raise", newest_first=newest_first,
                                        rules="library")
        x, y = series(7, 12, "normal"), series(8, 12, "ties")
        for measure in duostat.OUTPUTS:
            with self.subTest(measure):
                self.skip_without_kendall_statistics(measure)
                every = duostat.rolling(x, y, 4, measure, "all", missing="raise", rules="library")
                self.assertEqual(bits(every["coefficient"]),
                                 bits(oracle.rolling(measure, 0, x, y, 4)))

    def test_all_outputs_at_once_are_the_outputs_one_by_one(self):
        x = series(9, 60, "ties")
        y = series(10, 60, "normal")
        x[17] = NAN
        for measure, outputs in duostat.OUTPUTS.items():
            for policy in ("propagate", "omit"):
                if measure == "kendall" and not oracle.engine_has_kendall_statistics():
                    with self.subTest(measure=measure, policy=policy):
                        self.skip_without_kendall_statistics(measure)
                    continue
                every = duostat.rolling(x, y, 12, measure, "all", min_periods=5, missing=policy, rules="library")
                self.assertEqual(list(every), list(outputs))
                for name, number in outputs.items():
                    with self.subTest(measure=measure, output=name, policy=policy):
                        alone = duostat.rolling(x, y, 12, measure, name, min_periods=5, missing=policy, rules="library")
                        self.assertEqual(bits(every[name]), bits(alone))
                        by_number = duostat.rolling(x, y, 12, measure, number, min_periods=5, missing=policy,
                                                    rules="library")
                        self.assertEqual(bits(by_number), bits(alone))
                        self.assertEqual(bits(duostat.rolling(x, y, 12, measure, [name.upper()], min_periods=5,
                                                              missing=policy, rules="library")[name]), bits(alone))

    def test_the_number_of_threads_does_not_change_the_bits(self):
        # Long enough for the engine to take many threads, with ties and
        # missing values in the data, and windows of each measure's several
        # procedures (Kendall's pair loop up to 191 values, its merge count
        # beyond).
        length = 6000
        x = array.array("d", series(7, length, "normal"))
        x[1234] = NAN
        y = array.array("d", [round(value, 1) for value in series(8, length, "normal")])
        cases = [("pearson", 20, "significance", "propagate"), ("kendall", 60, "normal_score", "omit"),
                 ("kendall", 250, "coefficient", "library"), ("spearman", 40, "squared_rank_diff_z", "omit")]
        for measure, period, output, policy in cases:
            number = duostat.OUTPUTS[measure][output]
            expected = bits(oracle.rolling(measure, number, x, y, period, None, policy))
            for jobs in (1, 2, 3, 8, 64, 0, None):
                with self.subTest(measure=measure, period=period, jobs=jobs):
                    actual = duostat.rolling(x, y, period, measure, output, missing=policy, jobs=jobs, rules="library")
                    self.assertEqual(bits(actual), expected)

    def test_the_series_are_left_as_they_were(self):
        x = array.array("d", series(9, 50, "normal"))
        x[3] = NAN
        y = array.array("d", series(10, 50, "ties"))
        before = (x.tobytes(), y.tobytes())
        for measure in duostat.OUTPUTS:
            for policy in self.POLICIES:
                duostat.rolling(x, y, 9, measure, [name for name, _ in oracle.library_outputs(measure)],
                                missing=policy, rules="library")
        self.assertEqual((x.tobytes(), y.tobytes()), before)


class Containers(unittest.TestCase):
    X = series(11, 30, "normal")
    Y = series(12, 30, "ties")

    def expected(self, measure="spearman", period=8, output=0, x=None):
        return bits(oracle.rolling(measure, output, self.X if x is None else x, self.Y, period))

    def test_sequences_and_buffers_give_the_bits_of_a_list(self):
        doubled = array.array("d", [v for value in self.X for v in (value, -99.0)])
        containers = [
            ("list", self.X),
            ("tuple", tuple(self.X)),
            ("array of doubles", array.array("d", self.X)),
            ("strided memoryview", memoryview(doubled)[::2]),
            ("read-only buffer", memoryview(struct.pack("=%dd" % len(self.X), *self.X)).cast("d")),
        ]
        if numpy is not None:
            containers += [
                ("NumPy doubles", numpy.array(self.X)),
                ("strided NumPy doubles", numpy.array(doubled)[::2]),
                ("big-endian NumPy doubles", numpy.array(self.X, dtype=">f8")),
            ]
        for label, container in containers:
            with self.subTest(label):
                self.assertEqual(bits(duostat.rolling(container, self.Y, 8, measure="spearman", rules="library")),
                                 self.expected())

    def test_the_result_is_a_numpy_array_when_numpy_is_there(self):
        result = duostat.rolling(self.X, self.Y, 8, measure="spearman", rules="library")
        if numpy is None:
            self.assertIsInstance(result, list)
            self.assertTrue(all(isinstance(value, float) for value in result))
        else:
            self.assertIsInstance(result, numpy.ndarray)
            self.assertEqual(result.dtype, numpy.float64)
            self.assertEqual(result.shape, (len(self.X),))
        self.assertEqual(bits(result), self.expected())

    def test_without_numpy_the_result_is_a_list(self):
        # A fresh interpreter in which NumPy cannot be imported, whether or
        # not it is installed.
        code = (
            "import sys; sys.modules['numpy'] = None\n"
            "import struct, duostat\n"
            "result = duostat.rolling(%r, %r, 8, measure='spearman')\n"
            "assert type(result) is list, type(result)\n"
            "print(struct.pack('<%%dd' %% len(result), *result).hex())\n" % (self.X, self.Y)
        )
        environment = dict(os.environ, PYTHONDONTWRITEBYTECODE="1")
        environment["PYTHONPATH"] = os.pathsep.join(
            [os.path.dirname(os.path.dirname(os.path.abspath(duostat.__file__)))] +
            [part for part in [os.environ.get("PYTHONPATH")] if part])
        result = subprocess.run([sys.executable, "-c", code], env=environment, capture_output=True, text=True,
                                timeout=60)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(bytes.fromhex(result.stdout.strip()), self.expected())

    @unittest.skipIf(numpy is None, "NumPy is not installed")
    def test_numpy_arrays_of_other_types_are_converted(self):
        integers = [3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5, 8]
        ramp = [float(v) for v in range(12)]
        expected = bits(oracle.rolling("kendall", 0, [float(v) for v in integers], ramp, 6))
        for dtype in ("int32", "int64", "float32", "bool", "object"):
            with self.subTest(dtype):
                converted = numpy.array(integers, dtype=dtype)
                wanted = expected if dtype != "bool" else bits(oracle.rolling("kendall", 0, [1.0] * 12, ramp, 6))
                self.assertEqual(bits(duostat.rolling(converted, ramp, 6, measure="kendall", rules="library")), wanted)

    @unittest.skipIf(pandas is None, "pandas is not installed")
    def test_a_series_beside_an_unlabelled_series_gives_a_series_on_its_index(self):
        # With one side unlabelled the pairs are by position, and the
        # result stands on the labelled side's index.
        dates = pandas.date_range("2024-01-01", periods=len(self.X), freq="D")
        x = pandas.Series(self.X, index=dates[::-1], name="x")
        y = pandas.Series(self.Y, index=range(100, 100 + len(self.Y)))
        for newest_first in (False, True):
            with self.subTest(newest_first=newest_first):
                result = duostat.rolling(x, self.Y, 8, measure="spearman", newest_first=newest_first,
                                         rules="library")
                self.assertIsInstance(result, pandas.Series)
                self.assertTrue(result.index.equals(x.index))
                self.assertEqual(bits(result.to_numpy()),
                                 bits(oracle.rolling("spearman", 0, self.X, self.Y, 8, newest_first=newest_first)))
        on_y = duostat.rolling(self.X, y, 8, measure="spearman", rules="library")
        self.assertIsInstance(on_y, pandas.Series)
        self.assertTrue(on_y.index.equals(y.index))
        self.assertEqual(bits(on_y.to_numpy()), self.expected())
        # The single calls take Series too: beside a list by position, two of them by label (these two share
        # none, so no pair is complete).
        self.assertEqual(duostat.spearman(x, self.Y, period=8, shift=3),
                         duostat.spearman(self.X, self.Y, period=8, shift=3))
        with self.assertRaisesRegex(ValueError, "fewer than two usable pairs"):
            duostat.spearman(x, y, missing="omit")

    @unittest.skipIf(pandas is None, "pandas is not installed")
    def test_time_order_lines_up_with_pandas_rolling_windows(self):
        # A frame in time order: each row gets the window of the rows that
        # end there, as pandas' own rolling correlation has it, NaN included
        # for the first period - 1 rows.
        times = pandas.date_range("2024-01-01", periods=len(self.X), freq="h")
        frame = pandas.DataFrame({"a": self.X, "b": self.Y}, index=times)
        for min_periods in (None, 3):
            with self.subTest(min_periods=min_periods):
                ours = duostat.rolling(frame.a, frame.b, 8, min_periods=min_periods, rules="library")
                theirs = frame.a.rolling(8, min_periods=min_periods).corr(frame.b)
                self.assertTrue(ours.index.equals(theirs.index))
                numpy.testing.assert_allclose(ours.to_numpy(), theirs.to_numpy(), rtol=1e-12, atol=1e-12)
        with_gaps = frame.copy()
        with_gaps.iloc[[4, 11], 0] = NAN
        ours = duostat.rolling(with_gaps.a, with_gaps.b, 8, missing="omit", min_periods=5, rules="library")
        theirs = with_gaps.a.rolling(8, min_periods=5).corr(with_gaps.b)
        numpy.testing.assert_allclose(ours.to_numpy(), theirs.to_numpy(), rtol=1e-12, atol=1e-12)

    @unittest.skipIf(pandas is None, "pandas is not installed")
    def test_nullable_series_and_several_outputs_give_a_frame(self):
        values = list(self.X)
        values[5] = None
        x = pandas.Series(values, dtype="Float64", index=pandas.RangeIndex(10, 10 + len(values)))
        with_nan = [NAN if v is None else v for v in values]
        frame = duostat.rolling(x, self.Y, 6, "kendall", ["coefficient", "NormalScore"], missing="omit",
                                rules="library")
        self.assertIsInstance(frame, pandas.DataFrame)
        self.assertEqual(list(frame.columns), ["coefficient", "normal_score"])
        self.assertTrue(frame.index.equals(x.index))
        for name, number in (("coefficient", 0), ("normal_score", 3)):
            with self.subTest(name):
                self.assertEqual(bits(frame[name].to_numpy()),
                                 bits(oracle.rolling("kendall", number, with_nan, self.Y, 6, policy="omit")))
        with self.assertRaisesRegex(ValueError, r"x at position 5 \(index label 15\) is missing"):
            duostat.rolling(x, self.Y, 6, missing="raise", rules="library")

    @unittest.skipIf(pandas is None, "pandas is not installed")
    def test_a_series_of_integers_and_an_empty_series(self):
        x = pandas.Series([3, 1, 4, 1, 5, 9, 2, 6], index=list("abcdefgh"))
        y = [float(v) for v in range(8)]
        result = duostat.rolling(x, y, 6, measure="pearson", output="fisher_z", rules="library")
        self.assertEqual(list(result.index), list("abcdefgh"))
        self.assertEqual(bits(result), bits(oracle.rolling("pearson", 1, [float(v) for v in x], y, 6)))
        empty = duostat.rolling(pandas.Series([], dtype=float), [], 6, rules="library")
        self.assertIsInstance(empty, pandas.Series)
        self.assertEqual(len(empty), 0)

    def test_empty_series_give_an_empty_result(self):
        result = duostat.rolling([], [], 20, measure="kendall", rules="library")
        self.assertEqual(len(result), 0)
        self.assertIsInstance(result, list if numpy is None else numpy.ndarray)
        every = duostat.rolling([], [], 20, measure="spearman", output="all", rules="library")
        self.assertEqual(list(every), list(duostat.OUTPUTS["spearman"]))
        self.assertTrue(all(len(values) == 0 for values in every.values()))


class Errors(unittest.TestCase):
    X = [1.0, 2.0, 3.0, 4.0, 5.0, 6.0]
    Y = [1.0, 3.0, 2.0, 5.0, 4.0, 6.0]

    def test_arguments_that_break_the_contract_raise_value_error(self):
        grid = memoryview(array.array("d", self.X * 2)).cast("B").cast("d", (2, 6))
        cases = [
            (self.X, self.Y[:5], 4, {}, r"same length.*6 and 5"),
            ([], self.Y, 4, {}, r"same length.*0 and 6"),
            (self.X, self.Y, 1, {}, r"period must be 2 or more, not 1"),
            (self.X, self.Y, 0, {}, r"period must be 2 or more, not 0"),
            (self.X, self.Y, -5, {}, r"period must be 2 or more, not -5"),
            (self.X, self.Y, -(2**40), {}, r"period must be 2 or more, not -1099511627776"),
            (self.X, self.Y, 4, {"min_periods": 0}, r"min_periods must be between 1 and the period \(4\), not 0"),
            (self.X, self.Y, 4, {"min_periods": 5}, r"min_periods must be between 1 and the period \(4\), not 5"),
            (self.X, self.Y, 4, {"min_periods": -(2**40)}, r"between 1 and the period \(4\), not -1099511627776"),
            # A period beyond INT32_MAX means INT32_MAX: min_periods may not pass it.
            (self.X, self.Y, 2**40, {"min_periods": 2**31}, r"the period \(2147483647\), not 2147483648"),
            (self.X, self.Y, 4, {"measure": "Pearsn"}, r"unknown measure 'Pearsn'; the measures are pearson, kendall"),
            (self.X, self.Y, 4, {"measure": "all"}, r"unknown measure 'all'"),
            (self.X, self.Y, 4, {"output": "normal_score"}, r"pearson has no output 'normal_score'.*kendall"),
            (self.X, self.Y, 4, {"measure": "kendall", "output": 4}, r"kendall has no output 4"),
            (self.X, self.Y, 4, {"output": []}, r"output must name 1 output or more, not 0"),
            (self.X, self.Y, 4, {"output": ["fisher_z", "FisherZ"]}, r"'FisherZ' is named twice in output"),
            (self.X, self.Y, 4, {"output": [1, 0, 1]}, r"output 1 is named twice in output"),
            (self.X, self.Y, 4, {"missing": "skip"}, r"unknown missing-value policy 'skip'"),
            (self.X, self.Y, 4, {"rules": "strict"}, r"unknown rules 'strict'; the rules are library, statistic"),
            (self.X, self.Y, 4, {"jobs": -4}, r"jobs must be 0 \(every core the process may use\) or more, not -4"),
            (grid, self.Y, 4, {}, r"x must be one-dimensional"),
            (self.X, grid, 4, {}, r"y must be one-dimensional"),
        ]
        for x, y, period, keywords, message in cases:
            with self.subTest(period=period, keywords=keywords, message=message):
                with self.assertRaisesRegex(ValueError, message):
                    duostat.rolling(x, y, period, **keywords)

    def test_arguments_of_the_wrong_type_raise_type_error(self):
        cases = [
            (["a", "b", "c", "d", "e", "f"], self.Y, 4, {}),
            (self.X, self.Y, 4.0, {}),
            (self.X, self.Y, None, {}),
            (self.X, self.Y, 4, {"min_periods": 2.0}),
            (self.X, self.Y, 4, {"jobs": 2.5}),
            (self.X, self.Y, 4, {"jobs": True}),
            (self.X, self.Y, 4, {"output": 1.0}),
            (self.X, self.Y, 4, {"measure": 2}),
            (self.X, self.Y, 4, {"missing": None}),
            (self.X, self.Y, 4, {"rules": 1}),
            # The old direction flags and positional options are gone.
            (self.X, self.Y, 4, {"x_forward": False}),
        ]
        for x, y, period, keywords in cases:
            with self.subTest(x=x, period=period, keywords=keywords):
                with self.assertRaises(TypeError):
                    duostat.rolling(x, y, period, **keywords)
        with self.assertRaises(TypeError):
            duostat.rolling(self.X, self.Y, 4, "pearson", "coefficient", False)


class WindowRows(unittest.TestCase):
    """The rows a window covers, as the engine answers them for duostat.dask: clipped at both ends."""

    def test_both_orders_at_the_edges(self):
        cases = [  # (period, newest_first, count, position) -> (first, last)
            ((3, False, 5, 0), (0, 0)), ((3, False, 5, 1), (0, 1)), ((3, False, 5, 4), (2, 4)),
            ((3, True, 5, 0), (0, 2)), ((3, True, 5, 3), (3, 4)), ((3, True, 5, 4), (4, 4)),
            ((10, False, 5, 4), (0, 4)),
            # A period beyond INT32_MAX is INT32_MAX.
            ((2**40, False, 2**33, 2**32), (2**32 - 2**31 + 2, 2**32)),
        ]
        for arguments, rows in cases:
            with self.subTest(arguments):
                self.assertEqual(duostat._values.window_rows(*arguments), rows)


class FindingTheEngine(unittest.TestCase):
    """The engine, looked up beside the library in use, then beside the module."""

    def setUp(self):
        self.scratch = tempfile.mkdtemp(prefix="duostat-engine-")
        self.addCleanup(shutil.rmtree, self.scratch)
        self.package = os.path.join(self.scratch, "duostat")
        os.mkdir(self.package)
        folder = os.path.dirname(duostat.__file__)
        for name in os.listdir(folder):
            if name.endswith(".py"):
                shutil.copyfile(os.path.join(folder, name), os.path.join(self.package, name))
        self.elsewhere = os.path.join(self.scratch, "elsewhere")
        os.mkdir(self.elsewhere)
        self.library = os.path.join(self.elsewhere, duostat._native._library_names()[0])
        shutil.copyfile(duostat.library_path(), self.library)
        self.engine = duostat.engine_path()

    def run_python(self, code):
        return fresh_interpreter.run("import duostat\n" + code, self.scratch, self.library)

    def test_without_the_engine_the_error_names_the_paths_tried(self):
        result = self.run_python("print(duostat.library_path())\nduostat.rolling(%r, %r, 4)" % (Errors.X, Errors.Y))
        self.assertNotEqual(result.returncode, 0)
        self.assertEqual(result.stdout.strip(), self.library)
        self.assertIn("LibraryNotFoundError", result.stderr)
        for folder in (self.elsewhere, self.package):
            self.assertIn(os.path.join(folder, duostat._native._engine_names()[0]) + " (no such file)", result.stderr)

    def test_the_engine_beside_the_library_or_the_module(self):
        name = duostat._native._engine_names()[0]
        expected = bits(duostat.rolling(Errors.X, Errors.Y, 4, rules="library")).hex()
        for folder in (self.elsewhere, self.package):
            with self.subTest(folder):
                copied = os.path.join(folder, name)
                shutil.copyfile(self.engine, copied)
                try:
                    result = self.run_python(
                        "import struct\nresult = list(duostat.rolling(%r, %r, 4))\n"
                        "print(struct.pack('<%%dd' %% len(result), *result).hex())\n"
                        "print(duostat.engine_path())" % (Errors.X, Errors.Y))
                finally:
                    os.remove(copied)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(result.stdout.splitlines(), [expected, copied])


if __name__ == "__main__":
    unittest.main()
