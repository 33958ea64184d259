"""duostat.rolling against one single call per shift, with and without
NumPy and pandas, on one thread and on many.

Runs like test_duostat.py. With DUOSTAT_TEST_REQUIRE_NUMPY=1 the tests fail
instead of skipping when NumPy or pandas is missing.
"""

import array
import math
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

try:
    import numpy
except ImportError:
    numpy = None
try:
    import pandas
except ImportError:
    pandas = None

NAN = float("nan")
INF = float("inf")


def setUpModule():
    if os.environ.get("DUOSTAT_TEST_REQUIRE_NUMPY") == "1" and (numpy is None or pandas is None):
        raise RuntimeError("DUOSTAT_TEST_REQUIRE_NUMPY=1, but NumPy or pandas cannot be imported")


def bits(values):
    """The doubles' bytes, so that equal means bit for bit (NaN payloads too)."""
    values = list(values)
    return struct.pack("<%dd" % len(values), *values)


def single_calls(measure, x, y, period, output="coefficient", x_forward=True, y_forward=True):
    function = getattr(duostat, measure)
    return [function(x, y, period=period, shift=shift, x_forward=x_forward, y_forward=y_forward, output=output)
            for shift in range(len(x))]


def series(seed, length, kind):
    generator = random.Random(seed)
    if kind == "normal":
        return [generator.gauss(0.0, 1.0) for _ in range(length)]
    if kind == "ties":
        return [float(generator.randint(0, 4)) for _ in range(length)]
    raise ValueError(kind)


def first_difference(a, b):
    for shift, (left, right) in enumerate(zip(a, b)):
        if bits([left]) != bits([right]):
            return "shift %d: rolling %r, single call %r" % (shift, left, right)
    return "lengths %d and %d" % (len(a), len(b))


class AgainstSingleCalls(unittest.TestCase):
    # Short series cover the guard (fewer than 6 values) and the last
    # windows, which hold a single pair; the others cover ties, NaN and
    # infinities, and windows shortened at the far end.
    SERIES = [("%d values" % length, series(length, length, "normal"), series(100 + length, length, "normal"))
              for length in range(8)] + [
        ("normal", series(1, 40, "normal"), series(2, 40, "normal")),
        ("ties", series(3, 30, "ties"), series(4, 30, "ties")),
        ("NaN and infinity", [1.0, NAN, 3.0, 4.0, INF, 6.0, 7.0, 8.0, -INF, 10.0, 2.0, 5.0],
         [2.0, 1.0, 4.0, 3.0, 6.0, 5.0, -INF, 7.0, 10.0, 9.0, NAN, 1.0]),
    ]
    PERIODS = [None, -3, 0, 1, 2, 5, 20, 10**9]

    def test_every_measure_output_direction_and_period(self):
        compared = 0
        for label, x, y in self.SERIES:
            for measure, outputs in duostat.OUTPUTS.items():
                for output in outputs:
                    for x_forward in (True, False):
                        for y_forward in (True, False):
                            for period in self.PERIODS:
                                expected = single_calls(measure, x, y, period, output, x_forward, y_forward)
                                actual = duostat.rolling(x, y, period, measure=measure, output=output,
                                                         x_forward=x_forward, y_forward=y_forward, jobs=2)
                                with self.subTest(label, measure=measure, output=output, x_forward=x_forward,
                                                  y_forward=y_forward, period=period):
                                    self.assertEqual(len(actual), len(x))
                                    self.assertEqual(bits(actual), bits(expected),
                                                     first_difference(actual, expected))
                                compared += 1
        self.assertEqual(compared, len(self.SERIES) * 13 * 4 * len(self.PERIODS))

    def test_outputs_by_number_and_positional_options(self):
        x, y = series(5, 25, "normal"), series(6, 25, "normal")
        for measure, outputs in duostat.OUTPUTS.items():
            for name, number in outputs.items():
                with self.subTest(measure=measure, output=name):
                    by_name = duostat.rolling(x, y, 7, measure, name, False, True)
                    by_number = duostat.rolling(x, y, 7, measure=measure, output=number, x_forward=False)
                    self.assertEqual(bits(by_name), bits(by_number))
                    self.assertEqual(bits(by_name), bits(single_calls(measure, x, y, 7, name, False, True)))

    def test_the_number_of_threads_does_not_change_the_bits(self):
        # Long enough for the loop to take many threads, with ties and a NaN
        # in the data, and windows of each measure's several procedures
        # (Kendall's pair loop up to 191 values, its merge count beyond).
        length = 6000
        x = series(7, length, "normal")
        x[1234] = NAN
        # Buffers, so that each single call takes the series without a copy.
        x = array.array("d", x)
        y = array.array("d", [round(value, 1) for value in series(8, length, "normal")])
        cases = [("pearson", 20, "significance"), ("kendall", 60, "normal_score"), ("kendall", 250, "coefficient"),
                 ("spearman", 40, "squared_rank_diff_z")]
        for measure, period, output in cases:
            expected = bits(single_calls(measure, x, y, period, output, x_forward=False, y_forward=False))
            for jobs in (1, 2, 3, 8, 64, None):
                with self.subTest(measure=measure, period=period, jobs=jobs):
                    actual = duostat.rolling(x, y, period, measure=measure, output=output, x_forward=False,
                                             y_forward=False, jobs=jobs)
                    self.assertEqual(bits(actual), expected)

    def test_the_series_are_left_as_they_were(self):
        x = array.array("d", series(9, 50, "normal"))
        y = array.array("d", series(10, 50, "ties"))
        before = (x.tobytes(), y.tobytes())
        for measure in duostat.OUTPUTS:
            duostat.rolling(x, y, 9, measure=measure, y_forward=False)
        self.assertEqual((x.tobytes(), y.tobytes()), before)


class Containers(unittest.TestCase):
    X = series(11, 30, "normal")
    Y = series(12, 30, "ties")

    def expected(self, measure="spearman", period=8):
        return bits(single_calls(measure, self.X, self.Y, period))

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
                self.assertEqual(bits(duostat.rolling(container, self.Y, 8, measure="spearman")), self.expected())

    def test_the_result_is_a_numpy_array_when_numpy_is_there(self):
        result = duostat.rolling(self.X, self.Y, 8, measure="spearman")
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
        expected = bits(single_calls("kendall", [float(v) for v in integers], ramp, 6))
        for dtype in ("int32", "int64", "float32"):
            with self.subTest(dtype):
                converted = numpy.array(integers, dtype=dtype)
                self.assertEqual(bits(duostat.rolling(converted, ramp, 6, measure="kendall")), expected)

    @unittest.skipIf(pandas is None, "pandas is not installed")
    def test_a_series_gives_a_series_on_its_index(self):
        dates = pandas.date_range("2024-01-01", periods=len(self.X), freq="D")
        x = pandas.Series(self.X, index=dates[::-1], name="x")
        # y's own index does not matter: it is taken by position.
        y = pandas.Series(self.Y, index=range(100, 100 + len(self.Y)))
        result = duostat.rolling(x, y, 8, measure="spearman")
        self.assertIsInstance(result, pandas.Series)
        self.assertTrue(result.index.equals(x.index))
        self.assertEqual(bits(result.to_numpy()), self.expected())
        # A Series y beside a list x: a plain array.
        plain = duostat.rolling(self.X, y, 8, measure="spearman")
        self.assertIsInstance(plain, numpy.ndarray)
        self.assertEqual(bits(plain), self.expected())
        # The single calls take Series too.
        self.assertEqual(duostat.spearman(x, y, period=8, shift=3), duostat.spearman(self.X, self.Y, period=8, shift=3))

    @unittest.skipIf(pandas is None, "pandas is not installed")
    def test_a_backward_series_labels_each_window_by_its_newest_row(self):
        # A file in time order: both series read backward, each row gets the
        # window of the rows that end there, as pandas' rolling windows do.
        times = pandas.date_range("2024-01-01", periods=len(self.X), freq="h")
        x = pandas.Series(self.X, index=times)
        y = pandas.Series(self.Y, index=times)
        result = duostat.rolling(x, y, 8, measure="pearson", x_forward=False, y_forward=False)
        self.assertTrue(result.index.equals(times))
        by_shift = single_calls("pearson", self.X, self.Y, 8, x_forward=False, y_forward=False)
        self.assertEqual(bits(result.to_numpy()), bits(by_shift[::-1]))
        for row in (7, 20, len(self.X) - 1):
            with self.subTest(row=row):
                # Rows row - 7 .. row, newest first as the long series is read.
                window = slice(row - 7, row + 1)
                alone = duostat.pearson(self.X[window], self.Y[window], x_forward=False, y_forward=False)
                self.assertEqual(bits([result.iloc[row]]), bits([alone]))
        # The labels follow x alone: with y backward and x forward, shift order.
        mixed = duostat.rolling(x, y, 8, measure="pearson", y_forward=False)
        self.assertEqual(bits(mixed.to_numpy()), bits(single_calls("pearson", self.X, self.Y, 8, y_forward=False)))

    @unittest.skipIf(pandas is None, "pandas is not installed")
    def test_a_series_of_integers_and_an_empty_series(self):
        x = pandas.Series([3, 1, 4, 1, 5, 9, 2, 6], index=list("abcdefgh"))
        y = [float(v) for v in range(8)]
        result = duostat.rolling(x, y, 6, measure="pearson", output="fisher_z")
        self.assertEqual(list(result.index), list("abcdefgh"))
        self.assertEqual(bits(result), bits(single_calls("pearson", [float(v) for v in x], y, 6, "fisher_z")))
        empty = duostat.rolling(pandas.Series([], dtype=float), [], 6)
        self.assertIsInstance(empty, pandas.Series)
        self.assertEqual(len(empty), 0)

    def test_empty_series_give_an_empty_result(self):
        result = duostat.rolling([], [], 20, measure="kendall")
        self.assertEqual(len(result), 0)
        self.assertIsInstance(result, list if numpy is None else numpy.ndarray)


class Errors(unittest.TestCase):
    X = [1.0, 2.0, 3.0, 4.0, 5.0, 6.0]
    Y = [1.0, 3.0, 2.0, 5.0, 4.0, 6.0]

    def test_arguments_that_break_the_contract_raise_value_error(self):
        grid = memoryview(array.array("d", self.X * 2)).cast("B").cast("d", (2, 6))
        cases = [
            (self.X, self.Y[:5], {}, r"same length.*6 and 5"),
            ([], self.Y, {}, r"same length.*0 and 6"),
            (self.X, self.Y, {"measure": "Pearson"}, r"unknown measure 'Pearson'.*pearson, kendall, spearman"),
            (self.X, self.Y, {"measure": "all"}, r"unknown measure 'all'"),
            (self.X, self.Y, {"measure": 2}, r"unknown measure 2"),
            (self.X, self.Y, {"output": "normal_score"}, r"pearson has no output 'normal_score'.*kendall"),
            (self.X, self.Y, {"measure": "kendall", "output": 4}, r"kendall has no output 4"),
            (self.X, self.Y, {"jobs": 0}, r"jobs must be 1 or more, not 0"),
            (self.X, self.Y, {"jobs": -4}, r"jobs must be 1 or more, not -4"),
            (grid, self.Y, {}, r"x must be one-dimensional"),
            (self.X, grid, {}, r"y must be one-dimensional"),
        ]
        for x, y, keywords, message in cases:
            with self.subTest(keywords=keywords, message=message):
                with self.assertRaisesRegex(ValueError, message):
                    duostat.rolling(x, y, 4, **keywords)

    def test_arguments_of_the_wrong_type_raise_type_error(self):
        cases = [
            (["a", "b", "c", "d", "e", "f"], self.Y, 4, {}),
            (self.X, self.Y, 4.0, {}),
            (self.X, self.Y, 4, {"jobs": 2.5}),
            (self.X, self.Y, 4, {"jobs": True}),
            (self.X, self.Y, 4, {"output": 1.0}),
        ]
        for x, y, period, keywords in cases:
            with self.subTest(x=x, period=period, keywords=keywords):
                with self.assertRaises(TypeError):
                    duostat.rolling(x, y, period, **keywords)


class FindingTheHelper(unittest.TestCase):
    """The rolling helper, looked up beside the library in use, then beside the module."""

    def setUp(self):
        self.scratch = tempfile.mkdtemp(prefix="duostat-rolling-")
        self.addCleanup(shutil.rmtree, self.scratch)
        self.package = os.path.join(self.scratch, "duostat")
        os.mkdir(self.package)
        shutil.copyfile(duostat.__file__, os.path.join(self.package, "__init__.py"))
        self.elsewhere = os.path.join(self.scratch, "elsewhere")
        os.mkdir(self.elsewhere)
        self.library = os.path.join(self.elsewhere, duostat._library_names()[0])
        shutil.copyfile(duostat.library_path(), self.library)
        duostat.rolling(Errors.X, Errors.Y, 4)  # loads the helper in use
        self.helper = duostat._rolling_helper_path

    def run_python(self, code):
        return fresh_interpreter.run("import duostat\n" + code, self.scratch, self.library)

    def test_without_the_helper_rolling_names_the_paths_tried(self):
        result = self.run_python("print(duostat.pearson(%r, %r))\nduostat.rolling(%r, %r, 4)"
                                 % (Errors.X, Errors.Y, Errors.X, Errors.Y))
        self.assertNotEqual(result.returncode, 0)
        self.assertEqual(result.stdout.strip(), repr(duostat.pearson(Errors.X, Errors.Y)))
        self.assertIn("LibraryNotFoundError", result.stderr)
        for folder in (self.elsewhere, self.package):
            self.assertIn(os.path.join(folder, duostat._rolling_names()[0]) + " (no such file)", result.stderr)

    def test_the_helper_beside_the_library_or_the_module(self):
        name = duostat._rolling_names()[0]
        expected = bits(duostat.rolling(Errors.X, Errors.Y, 4)).hex()
        for folder in (self.elsewhere, self.package):
            with self.subTest(folder):
                copied = os.path.join(folder, name)
                shutil.copyfile(self.helper, copied)
                try:
                    result = self.run_python(
                        "import struct\nresult = list(duostat.rolling(%r, %r, 4))\n"
                        "print(struct.pack('<%%dd' %% len(result), *result).hex())\n"
                        "print(duostat._rolling_helper_path)" % (Errors.X, Errors.Y))
                finally:
                    os.remove(copied)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(result.stdout.splitlines(), [expected, copied])

if __name__ == "__main__":
    unittest.main()
