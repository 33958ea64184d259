"""The pandas-shaped functions (rolling, corr, rolling_corr) as pandas users
meet them, against pandas itself on data built here: pairing by label, the
defaults (pairwise-complete windows, NaN where a series has no spread),
every output at once, and a frame's columns read in one conversion.

Needs NumPy and pandas (skipped without them, failing instead with
DUOSTAT_TEST_REQUIRE_NUMPY=1, like the other suites).
"""

import math
import os
import random
import unittest

import duostat
import oracle
from duostat import _values
from oracle import bits, numpy, pandas

NAN = float("nan")


def setUpModule():
    if os.environ.get("DUOSTAT_TEST_REQUIRE_NUMPY") == "1" and (numpy is None or pandas is None):
        raise RuntimeError("DUOSTAT_TEST_REQUIRE_NUMPY=1, but NumPy or pandas cannot be imported")


def needs_pandas(case):
    return unittest.skipIf(pandas is None, "pandas is not installed")(case)


def statistic_rules_in_engine():
    """Whether the engine computes the statistic's rules: a column without spread is NaN on the diagonal."""
    matrix = duostat.corr([[1.0, 1.0], [1.0, 2.0], [1.0, 4.0]], missing="propagate")
    return math.isnan(matrix[0][0])


WITHOUT_STATISTIC_RULES = "the engine computes no statistic rules yet (a column without spread gets a value)"


def air_quality(seed=73):
    """A frame shaped like R's airquality: 153 days of five months, Ozone and Solar.R with gaps.

    Month is constant over each month (a column without spread in every
    window that stays inside one), Day counts the days of each month.
    """
    generator = random.Random(seed)
    months = [5] * 31 + [6] * 30 + [7] * 31 + [8] * 31 + [9] * 30
    days = [day for length in (31, 30, 31, 31, 30) for day in range(1, length + 1)]
    temp = [round(77.9 + 9.5 * generator.gauss(0.0, 1.0)) for _ in months]
    wind = [round(max(1.7, 9.96 - 0.17 * (t - 77.9) + 3.0 * generator.gauss(0.0, 1.0)), 1) for t in temp]
    ozone = [None if generator.random() < 0.24 else max(1, round(42 + 2.4 * (t - 77.9) - 3.3 * (w - 9.96)
                                                                    + 18 * generator.gauss(0.0, 1.0)))
             for t, w in zip(temp, wind)]
    solar = [None if generator.random() < 0.05 else generator.randint(7, 334) for _ in months]
    return pandas.DataFrame({
        "Ozone": pandas.array(ozone, dtype="Int64"),
        "Solar.R": pandas.array(solar, dtype="Int64"),
        "Wind": wind,
        "Temp": temp,
        "Month": months,
        "Day": days,
    })


def assert_like_pandas(test, ours, theirs, rtol=1e-10):
    """Equal labels, NaN in the same cells, values within rtol (pandas' running sums are not exact)."""
    test.assertTrue(ours.index.equals(theirs.index), (ours.index, theirs.index))
    if isinstance(ours, pandas.DataFrame):
        test.assertTrue(ours.columns.equals(theirs.columns))
    mine, theirs = ours.to_numpy(dtype=float), theirs.to_numpy(dtype=float)
    test.assertEqual(numpy.isnan(mine).tolist(), numpy.isnan(theirs).tolist())
    numpy.testing.assert_allclose(mine, theirs, rtol=rtol, atol=rtol)


@needs_pandas
class Alignment(unittest.TestCase):
    def cases(self):
        generator = numpy.random.default_rng(27)
        values = generator.standard_normal(40)
        other = values * 0.5 + generator.standard_normal(40)
        dates = pandas.date_range("2024-03-01", periods=60, freq="D")
        x = pandas.Series(values, index=dates[:40])
        return [
            ("shifted by three labels", x, pandas.Series(other, index=dates[3:43])),
            ("reversed", x, x.iloc[::-1] * 2.0 + 1.0),
            ("partly overlapping, out of order", x,
             pandas.Series(other[:30], index=dates[25:55]).sample(frac=1.0, random_state=4)),
            ("integer labels, one side sparse", pandas.Series(values, index=range(0, 80, 2)),
             pandas.Series(other, index=range(0, 120, 3))),
            ("no common label", x, pandas.Series(other[:20], index=dates[40:60])),
        ]

    def test_two_series_pair_by_label_as_pandas_pairs_them(self):
        for name, x, y in self.cases():
            for period, min_periods in ((5, None), (8, 3)):
                with self.subTest(name, period=period, min_periods=min_periods):
                    ours = duostat.rolling(x, y, period, min_periods=min_periods)
                    theirs = x.rolling(period, min_periods=min_periods).corr(y)
                    assert_like_pandas(self, ours, theirs)
        # A label on one side only is a missing value on the other: 37
        # labels are on both sides, and 33 windows of 5 lie within them.
        x, y = self.cases()[0][1:]
        aligned = duostat.rolling(x, y, 5, missing="propagate")
        self.assertEqual(len(aligned), 43)
        self.assertEqual(int(aligned.notna().sum()), 33)

    def test_a_frame_and_a_series_pair_by_label(self):
        for name, x, y in self.cases():
            frame = pandas.DataFrame({"a": x, "b": x.rank(), "c": -x.to_numpy() ** 3}, index=x.index)
            with self.subTest(name, call="rolling_corr"):
                assert_like_pandas(self, duostat.rolling_corr(frame, 6, other=y), frame.rolling(6).corr(y))
            for method in ("pearson", "kendall", "spearman"):
                with self.subTest(name, call="corr", method=method):
                    ours = duostat.corr(frame, method, other=y)
                    theirs = frame.corrwith(y, method=method)
                    self.assertIsInstance(ours, pandas.Series)
                    assert_like_pandas(self, ours, theirs, rtol=1e-12)

    def test_equal_labels_in_another_order_are_paired_not_positioned(self):
        x = pandas.Series(numpy.arange(30.0) ** 1.5, index=["d%02d" % i for i in range(30)])
        result = duostat.rolling(x, x.iloc[::-1], 10, "spearman")
        self.assertEqual(result.dropna().tolist(), [1.0] * 21)

    def test_a_repeated_label_is_an_error_that_names_it(self):
        x = pandas.Series([1.0, 2.0, 3.0, 4.0, 5.0], index=[10, 11, 12, 13, 14])
        repeated = pandas.Series([2.0, 1.0, 4.0, 3.0, 5.0], index=[11, 12, 12, 13, 15])
        frame = pandas.DataFrame({"a": x, "b": x * x})
        calls = [
            ("rolling", lambda: duostat.rolling(x, repeated, 3), "y"),
            ("rolling, x repeated", lambda: duostat.rolling(repeated, x, 3), "x"),
            ("rolling_corr", lambda: duostat.rolling_corr(frame, 3, other=repeated), "other"),
            ("corr", lambda: duostat.corr(frame, other=repeated), "other"),
        ]
        for name, call, side in calls:
            with self.subTest(name):
                with self.assertRaisesRegex(ValueError, r"^%s has the index label 12 more than once" % side):
                    call()
        # Equal indexes need no pairing: a repeated label there is only a row.
        stamps = pandas.Series([1.0, 3.0, 2.0, 5.0, 4.0], index=[1, 1, 2, 3, 3])
        self.assertEqual(bits(duostat.rolling(stamps, stamps * 2.0, 3, rules="library")),
                         bits(duostat.rolling(stamps.to_numpy(), stamps.to_numpy() * 2.0, 3, rules="library")))

    def test_unlabelled_inputs_stay_positional(self):
        x = pandas.Series([1.0, 2.0, 4.0, 3.0, 5.0], index=[5, 4, 3, 2, 1])
        plain = [2.0, 1.0, 3.0, 5.0, 4.0]
        self.assertEqual(bits(duostat.rolling(x, plain, 3, rules="library")),
                         bits(duostat.rolling(x.to_numpy(), plain, 3, rules="library")))
        with self.assertRaisesRegex(ValueError, r"same length, not 5 and 4"):
            duostat.rolling(x, plain[:4], 3)
        with self.assertRaisesRegex(ValueError, r"other must have as many values as the data has rows, not 4 and 5"):
            duostat.corr(pandas.DataFrame({"a": x}), other=plain[:4])


@needs_pandas
class Defaults(unittest.TestCase):
    def test_missing_values_are_left_out_pairwise_as_pandas_leaves_them(self):
        frame = air_quality()
        self.assertGreater(int(frame.Ozone.isna().sum()), 20)
        for method in ("pearson", "kendall", "spearman"):
            with self.subTest("corr", method=method):
                theirs = frame.astype(float).corr(method=method)
                ours = duostat.corr(frame, method)
                if statistic_rules_in_engine():
                    assert_like_pandas(self, ours, theirs, rtol=1e-12)
                else:
                    off_diagonal = ~numpy.eye(len(theirs), dtype=bool)
                    numpy.testing.assert_allclose(ours.to_numpy()[off_diagonal], theirs.to_numpy()[off_diagonal],
                                                  rtol=1e-12)
        with self.subTest("corr, min_periods"):
            assert_like_pandas(self, duostat.corr(frame, min_periods=120), frame.astype(float).corr(min_periods=120),
                               rtol=1e-12)
        for period, min_periods in ((10, None), (10, 4), (30, 25)):
            with self.subTest("rolling", period=period, min_periods=min_periods):
                ours = duostat.rolling(frame.Ozone, frame["Solar.R"], period, min_periods=min_periods)
                theirs = frame.Ozone.astype(float).rolling(period, min_periods=min_periods).corr(
                    frame["Solar.R"].astype(float))
                assert_like_pandas(self, ours, theirs)
                self.assertGreater(int(ours.notna().sum()), 0)
            with self.subTest("rolling_corr", period=period, min_periods=min_periods):
                numeric = frame[["Ozone", "Solar.R", "Wind", "Temp"]]
                assert_like_pandas(self, duostat.rolling_corr(numeric, period, min_periods=min_periods),
                                   numeric.astype(float).rolling(period, min_periods=min_periods).corr())
        # Propagating, named, gives NaN for every window holding a gap.
        propagated = duostat.rolling(frame.Ozone, frame["Solar.R"], 10, min_periods=4, missing="propagate")
        omitted = duostat.rolling(frame.Ozone, frame["Solar.R"], 10, min_periods=4)
        self.assertLess(int(propagated.notna().sum()), int(omitted.notna().sum()) // 2)

    def test_no_spread_gives_nan_as_pandas_does(self):
        if not statistic_rules_in_engine():
            self.skipTest(WITHOUT_STATISTIC_RULES)
        frame = air_quality()
        frame["Station"] = 7.0
        for method in ("pearson", "kendall", "spearman"):
            with self.subTest("corr", method=method):
                ours = duostat.corr(frame, method)
                self.assertTrue(ours["Station"].isna().all())
                self.assertTrue(ours.loc["Station"].isna().all())
                self.assertEqual(numpy.diag(ours.drop(index="Station", columns="Station")).tolist(), [1.0] * 6)
                theirs = frame.astype(float).corr(method=method)
                if method == "kendall":
                    # pandas writes 1 on Kendall's diagonal whatever the column holds.
                    self.assertEqual(theirs.loc["Station", "Station"], 1.0)
                    theirs.loc["Station", "Station"] = NAN
                assert_like_pandas(self, ours, theirs, rtol=1e-12)
        for period in (5, 20, 40):
            with self.subTest("rolling over constant stretches", period=period):
                ours = duostat.rolling(frame.Month, frame.Temp, period)
                theirs = frame.Month.rolling(period).corr(frame.Temp.astype(float))
                # pandas' running sums leave a residue after a change of
                # month: some of its windows of one month are +-inf, not NaN.
                undefined = ~numpy.isfinite(theirs.to_numpy())
                self.assertEqual(ours.isna().to_numpy().tolist(), undefined.tolist())
                numpy.testing.assert_allclose(ours[~undefined].to_numpy(), theirs[~undefined].to_numpy(), rtol=1e-9)
                if period < 31:
                    self.assertGreater(int(undefined.sum()), 5 * (31 - period))
        # The library's rules give the export's bits, a value where the statistic has none.
        library = duostat.rolling(frame.Month, frame.Temp, 5, rules="library", missing="library")
        self.assertEqual(bits(library.to_numpy()),
                         bits(oracle.rolling("pearson", 0, frame.Month.tolist(), frame.Temp.tolist(), 5)))


@needs_pandas
class EveryOutput(unittest.TestCase):
    # Ties, a gap and a column of its own order: every output has values to compare.
    FRAME_ROWS = 24

    def frame(self):
        generator = random.Random(29)
        rows = self.FRAME_ROWS
        return pandas.DataFrame({
            "a": [generator.gauss(0.0, 1.0) for _ in range(rows)],
            "b": [float(generator.randint(0, 4)) for _ in range(rows)],
            "c": [None if i == 7 else generator.gauss(0.0, 1.0) for i in range(rows)],
        }, dtype=float)

    def test_all_is_every_output_of_the_table_in_its_order_in_each_function(self):
        frame = self.frame()
        for measure, outputs in duostat.OUTPUTS.items():
            keys = list(outputs)
            with self.subTest(measure):
                rolled = duostat.rolling(frame.a, frame.b, 8, measure, "all")
                matrices = duostat.corr(frame, measure, "all")
                against = duostat.corr(frame, measure, "all", other=frame.a)
                rolling_matrices = duostat.rolling_corr(frame, 8, measure, output="all")
                self.assertEqual(list(rolled.columns), keys)
                self.assertEqual(list(matrices), keys)
                self.assertEqual(list(against.columns), keys)
                self.assertEqual(list(rolling_matrices), keys)
                for key in keys:
                    self.assertEqual(bits(rolled[key].to_numpy()),
                                     bits(duostat.rolling(frame.a, frame.b, 8, measure, key).to_numpy()))
                    self.assertEqual(bits(matrices[key].to_numpy().ravel()),
                                     bits(duostat.corr(frame, measure, key).to_numpy().ravel()))
                    self.assertEqual(bits(against[key].to_numpy()),
                                     bits(duostat.corr(frame, measure, key, other=frame.a).to_numpy()))
                    self.assertEqual(bits(rolling_matrices[key].to_numpy().ravel()),
                                     bits(duostat.rolling_corr(frame, 8, measure, output=key).to_numpy().ravel()))

    def test_kendall_ends_with_the_engines_statistics_and_the_p_value(self):
        if "p_value" not in duostat.OUTPUTS["kendall"]:
            self.skipTest("the engine has no Kendall p_value output yet")
        self.assertEqual(list(duostat.OUTPUTS["kendall"]),
                         ["coefficient", "fisher_z", "significance", "normal_score", "tie_corrected_z",
                          "tie_corrected_significance", "exact_significance", "p_value"])

    def test_without_pandas_several_outputs_are_a_dict_of_arrays(self):
        rows = self.frame().to_numpy()
        matrices = duostat.corr(rows, "spearman", ["significance", "coefficient"])
        self.assertEqual(list(matrices), ["significance", "coefficient"])
        self.assertEqual(bits(matrices["coefficient"].ravel()), bits(duostat.corr(rows, "spearman").ravel()))
        rolled = duostat.rolling_corr(rows, 6, "kendall", other=rows[:, 0], output=["coefficient", 2])
        self.assertEqual(rolled["significance"].shape, (self.FRAME_ROWS, 3))
        self.assertEqual(bits(rolled["significance"].ravel()),
                         bits(duostat.rolling_corr(rows, 6, "kendall", other=rows[:, 0], output=2).ravel()))


@needs_pandas
class FrameConversion(unittest.TestCase):
    def test_the_columns_in_one_step_are_each_column_converted_alone(self):
        rows = 30
        generator = random.Random(31)
        frame = pandas.DataFrame({
            "float": [generator.gauss(0.0, 1.0) for _ in range(rows)],
            "name": ["row %d" % i for i in range(rows)],
            "int": [generator.randint(-5, 5) for _ in range(rows)],
            "flag": [generator.random() < 0.5 for _ in range(rows)],
            "Int64": pandas.array([None if i % 6 == 1 else i * 3 for i in range(rows)], dtype="Int64"),
            "Float64": pandas.array([None if i % 5 == 2 else generator.gauss(0.0, 1.0) for i in range(rows)],
                                    dtype="Float64"),
            "boolean": pandas.array([None if i % 4 == 0 else i % 3 == 0 for i in range(rows)], dtype="boolean"),
            "float32": numpy.linspace(-1.0, 1.0, rows, dtype=numpy.float32),
            "when": pandas.date_range("2024-01-01", periods=rows),
        })
        frame["later"] = frame["float"] * 2.0  # a column in a block of its own
        one_by_one = [_values.doubles(frame[name], name).keep for name in frame.columns
                      if _values._numeric_dtype(frame[name].dtype)]
        for name, data in (("mixed", frame), ("floats only", frame[["float", "later", "float32"]]),
                           ("a view of a wider array", pandas.DataFrame(numpy.arange(60.0).reshape(10, 6)[:, 1:4]))):
            with self.subTest(name):
                table = _values.columns(data)
                expected = one_by_one if name == "mixed" else [
                    _values.doubles(data[column], "c").keep for column in data.columns]
                self.assertEqual(table.k, len(expected))
                for column, values in enumerate(expected):
                    read = numpy.ctypeslib.as_array(table.pointers[column], shape=(table.rows,))
                    self.assertEqual(bits(read), bits(values), "column %d" % column)
        self.assertEqual(list(duostat.corr(frame).columns),
                         ["float", "int", "flag", "Int64", "Float64", "boolean", "float32", "later"])


if __name__ == "__main__":
    unittest.main()
