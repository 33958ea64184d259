"""duostat.corr and duostat.rolling_corr: every cell against the value of its
pair of columns worked out here through the library's exports (oracle.py),
under each missing-value policy, and the shapes and labels against pandas'
DataFrame.corr and frame.rolling(period).corr().

Runs like test_duostat.py; without NumPy the results are nested lists.
"""

import math
import random
import unittest

import duostat
import oracle
from oracle import LIBRARY_NAN, bits

from oracle import numpy, pandas

NAN = float("nan")
INF = float("inf")

# Nine rows of five columns: continuous, ties, missing values (None and
# NaN), an infinity, and a column missing in most rows.
TABLE_COLUMNS = [
    [0.3, -1.7, 2.9, 4.4, -0.2, 1.1, 3.8, -2.6, 0.9],
    [1.0, 2.0, 2.0, 4.0, 1.0, 5.0, 5.0, 2.0, 9.0],
    [2.0, None, 4.0, 3.0, 6.0, NAN, 7.0, 8.0, 1.0],
    [1.5, 0.5, INF, 2.5, 3.5, -1.0, 0.0, 4.5, 2.0],
    [None, 1.0, NAN, None, 2.0, NAN, 3.0, None, None],
]
TABLE_ROWS = [list(row) for row in zip(*TABLE_COLUMNS)]


def column_pairs(a, b):
    return list(zip(TABLE_COLUMNS[a], TABLE_COLUMNS[b]))


def expected_cell(measure, number, a, b, policy, min_periods):
    try:
        return oracle.window_value(measure, number, column_pairs(a, b), policy, min_periods)
    except oracle.TooFew:
        return LIBRARY_NAN


def random_columns(seed, rows, k):
    generator = random.Random(seed)
    return [[float(generator.randint(0, 6)) if c % 3 == 0 else generator.gauss(0.0, 1.0) for _ in range(rows)]
            for c in range(k)]


class Corr(unittest.TestCase):
    def test_each_cell_is_the_per_window_value_of_its_two_columns(self):
        k = len(TABLE_COLUMNS)
        compared = 0
        for measure in duostat.OUTPUTS:
            for name, number in oracle.library_outputs(measure):
                for policy in ("propagate", "omit", "library"):
                    for min_periods in (1, 5, 20):
                        matrix = duostat.corr(TABLE_ROWS, measure, name, policy, min_periods, jobs=2, rules="library")
                        self.assertEqual(len(matrix), k)
                        for a in range(k):
                            for b in range(k):
                                with self.subTest(measure=measure, output=name, policy=policy,
                                                  min_periods=min_periods, a=a, b=b):
                                    expected = expected_cell(measure, number, a, b, policy, min_periods)
                                    self.assertEqual(bits([matrix[a][b]]), bits([expected]),
                                                     "%r, expected %r" % (matrix[a][b], expected))
                                compared += 1
        self.assertEqual(compared, 13 * 3 * 3 * k * k)

    def test_a_cell_is_the_per_window_call_on_the_two_columns(self):
        # The definition in the module's own terms: cell (a, b) is
        # method(column a, column b, output=..., missing=...).
        columns = random_columns(3, 30, 4)
        rows = [list(row) for row in zip(*columns)]
        for measure in duostat.OUTPUTS:
            matrix = duostat.corr(rows, measure, "significance", rules="library")
            function = getattr(duostat, measure)
            for a in range(4):
                for b in range(4):
                    with self.subTest(measure=measure, a=a, b=b):
                        self.assertEqual(bits([matrix[a][b]]),
                                         bits([function(columns[a], columns[b], output="significance")]))

    def test_the_number_of_threads_does_not_change_the_bits(self):
        columns = random_columns(4, 300, 9)
        columns[4][100] = NAN
        rows = [list(row) for row in zip(*columns)]
        for measure in duostat.OUTPUTS:
            expected = bits([value for row in duostat.corr(rows, measure, missing="omit", jobs=1, rules="library")
                              for value in row])
            for jobs in (2, 5, None):
                with self.subTest(measure=measure, jobs=jobs):
                    matrix = duostat.corr(rows, measure, missing="omit", jobs=jobs, rules="library")
                    self.assertEqual(bits([value for row in matrix for value in row]), expected)

    def test_raise_names_the_first_missing_cell(self):
        with self.assertRaisesRegex(ValueError, r"the value of column 4 at row 0 is missing \(missing='raise'\)"):
            duostat.corr(TABLE_ROWS, missing="raise", rules="library")
        without = [row[:2] + row[3:4] for row in TABLE_ROWS]
        matrix = duostat.corr(without, "kendall", missing="raise", rules="library")
        self.assertEqual(bits([matrix[0][2]]), bits([expected_cell("kendall", 0, 0, 3, "propagate", 1)]))

    def test_errors(self):
        cases = [
            ({"method": "cosine"}, TABLE_ROWS, r"unknown method 'cosine'; the measures are pearson, kendall, spearman"),
            ({"method": "spearman", "output": "normal_score"}, TABLE_ROWS, r"spearman has no output 'normal_score'"),
            ({"min_periods": -1}, TABLE_ROWS, r"min_periods must be 0 or more, not -1"),
            ({"output": 3}, TABLE_ROWS, r"pearson has no output 3 \(an output of kendall\)"),
            ({"missing": "pairwise"}, TABLE_ROWS, r"unknown missing-value policy 'pairwise'"),
            ({"rules": "loose"}, TABLE_ROWS, r"unknown rules 'loose'"),
            ({"jobs": -1}, TABLE_ROWS, r"jobs must be 0 \(every core the process may use\) or more, not -1"),
            ({}, [1.0, 2.0, 3.0], r"two-dimensional"),
        ]
        for keywords, data, message in cases:
            with self.subTest(keywords=keywords, message=message):
                with self.assertRaisesRegex(ValueError, message):
                    duostat.corr(data, **keywords)

    def test_no_columns_and_no_rows(self):
        self.assertEqual(len(duostat.corr([[], []], rules="library")), 0)
        self.assertEqual(len(duostat.rolling_corr([[], []], 3, rules="library")), 2)
        if numpy is not None:
            nothing = duostat.corr(numpy.zeros((0, 3)), rules="library")
            self.assertEqual(bits(nothing.ravel()), bits([LIBRARY_NAN] * 9))

    @unittest.skipIf(numpy is None, "NumPy is not installed")
    def test_an_array_gives_an_array_of_its_columns(self):
        table = numpy.array(TABLE_ROWS, dtype=float)
        for layout in ("C", "F"):
            with self.subTest(layout):
                matrix = duostat.corr(numpy.array(table, order=layout), "spearman", missing="omit", rules="library")
                self.assertIsInstance(matrix, numpy.ndarray)
                self.assertEqual(matrix.shape, (5, 5))
                self.assertEqual(bits(matrix.ravel()),
                                 bits([value for row in duostat.corr(TABLE_ROWS, "spearman", missing="omit",
                                                                     rules="library")
                                       for value in row]))
        masked = numpy.ma.masked_array(table.copy(), mask=numpy.isnan(table))
        masked.data[numpy.isnan(table)] = 5.0  # under the mask: never read
        self.assertEqual(bits(duostat.corr(masked, "kendall", missing="omit", rules="library").ravel()),
                         bits(duostat.corr(table, "kendall", missing="omit", rules="library").ravel()))
        with self.assertRaisesRegex(ValueError, r"two-dimensional.*\(2, 3, 4\)"):
            duostat.corr(numpy.zeros((2, 3, 4)), rules="library")

    @unittest.skipIf(pandas is None, "pandas is not installed")
    def test_a_frame_gives_pandas_labels_over_its_numeric_columns(self):
        generator = random.Random(5)
        rows = 40
        frame = pandas.DataFrame({
            "price": [generator.gauss(0.0, 1.0) for _ in range(rows)],
            "name": ["row %d" % i for i in range(rows)],
            "count": [generator.randint(0, 5) for _ in range(rows)],
            "flag": [generator.random() < 0.5 for _ in range(rows)],
            "when": pandas.date_range("2024-01-01", periods=rows),
            "nullable": pandas.array([None if i % 7 == 3 else generator.gauss(0.0, 1.0) for i in range(rows)],
                                     dtype="Float64"),
        }, index=pandas.RangeIndex(100, 100 + rows, name="id"))
        frame.columns.name = "field"
        for method in duostat.OUTPUTS:
            with self.subTest(method):
                ours = duostat.corr(frame, method, missing="omit", rules="library")
                theirs = frame.corr(method=method, numeric_only=True)
                self.assertIsInstance(ours, pandas.DataFrame)
                self.assertTrue(ours.index.equals(theirs.index))
                self.assertTrue(ours.columns.equals(theirs.columns))
                self.assertEqual(ours.columns.name, "field")
                self.assertEqual(ours.index.name, "field")
                numpy.testing.assert_allclose(ours.to_numpy(), theirs.to_numpy(), rtol=1e-12, atol=1e-12)
        # Propagating gives NaN for every pair with the nullable column.
        propagated = duostat.corr(frame, missing="propagate")
        self.assertTrue(math.isnan(propagated.loc["price", "nullable"]))
        self.assertFalse(math.isnan(propagated.loc["price", "count"]))
        with self.assertRaisesRegex(ValueError, r"column 'nullable' at row 3 \(index label 103\) is missing"):
            duostat.corr(frame, missing="raise", rules="library")


def cell(result, row, a, b):
    return result[row][a][b]


class RollingCorr(unittest.TestCase):
    def test_each_cell_is_the_rolling_value_of_its_pair(self):
        k = len(TABLE_COLUMNS)
        rows = len(TABLE_ROWS)
        compared = 0
        cases = [(measure, name, number) for measure in duostat.OUTPUTS
                 for name, number in oracle.library_outputs(measure) if number in (0, 2)]
        for measure, name, number in cases:
            for policy in ("propagate", "omit", "library"):
                for period, min_periods, newest_first in ((4, None, False), (5, 2, True), (3, 1, False)):
                    result = duostat.rolling_corr(TABLE_ROWS, period, measure, output=name, min_periods=min_periods,
                                                  missing=policy, newest_first=newest_first, jobs=2, rules="library")
                    self.assertEqual(len(result), rows)
                    for a in range(k):
                        for b in range(k):
                            expected = oracle.rolling(measure, number, TABLE_COLUMNS[a], TABLE_COLUMNS[b], period,
                                                      min_periods, policy, newest_first)
                            actual = [cell(result, i, a, b) for i in range(rows)]
                            with self.subTest(measure=measure, output=name, policy=policy, period=period,
                                              newest_first=newest_first, a=a, b=b):
                                self.assertEqual(bits(actual), bits(expected), oracle.first_difference(actual, expected))
                            compared += 1
        self.assertEqual(compared, len(cases) * 3 * 3 * k * k)

    def test_spearman_passing_nan_to_the_library_computes_each_order(self):
        # The library ranks a NaN by where it meets it, so (a, b) and (b, a)
        # can differ; each cell must still be its own pair's value.
        rows = len(TABLE_ROWS)
        result = duostat.rolling_corr(TABLE_ROWS, 6, "spearman", missing="library", min_periods=2, rules="library")
        differ = 0
        for a, b in ((0, 2), (1, 4), (2, 3)):
            forward = oracle.rolling("spearman", 0, TABLE_COLUMNS[a], TABLE_COLUMNS[b], 6, 2, "library")
            backward = oracle.rolling("spearman", 0, TABLE_COLUMNS[b], TABLE_COLUMNS[a], 6, 2, "library")
            with self.subTest(a=a, b=b):
                self.assertEqual(bits([cell(result, i, a, b) for i in range(rows)]), bits(forward))
                self.assertEqual(bits([cell(result, i, b, a) for i in range(rows)]), bits(backward))
            differ += bits(forward) != bits(backward)
        self.assertGreater(differ, 0, "the fixture no longer has a pair whose order matters")

    def test_other_gives_each_column_against_it(self):
        other = [1.0, 4.0, 2.0, None, 3.0, 5.0, 7.0, 6.0, 6.0]
        rows = len(TABLE_ROWS)
        for policy in ("propagate", "omit"):
            result = duostat.rolling_corr(TABLE_ROWS, 5, "kendall", other=other, min_periods=3, missing=policy,
                                          rules="library")
            self.assertEqual(len(result), rows)
            for c in range(len(TABLE_COLUMNS)):
                with self.subTest(policy=policy, column=c):
                    expected = oracle.rolling("kendall", 0, TABLE_COLUMNS[c], other, 5, 3, policy)
                    self.assertEqual(bits([result[i][c] for i in range(rows)]), bits(expected))
        with self.assertRaisesRegex(ValueError, r"other at row 3 is missing"):
            duostat.rolling_corr([row[:2] for row in TABLE_ROWS], 5, other=other, missing="raise", rules="library")
        with self.assertRaisesRegex(ValueError, r"other must have as many values as the data has rows, not 3 and 9"):
            duostat.rolling_corr(TABLE_ROWS, 5, other=[1.0, 2.0, 3.0], rules="library")

    def test_the_number_of_threads_does_not_change_the_bits(self):
        columns = random_columns(6, 200, 7)
        columns[2][50] = NAN
        table = [list(row) for row in zip(*columns)]
        for measure in duostat.OUTPUTS:
            flat = lambda result: [value for row in result for pair in row for value in pair]
            expected = bits(flat(duostat.rolling_corr(table, 30, measure, missing="omit", jobs=1, rules="library")))
            for jobs in (3, None):
                with self.subTest(measure=measure, jobs=jobs):
                    self.assertEqual(bits(flat(duostat.rolling_corr(table, 30, measure, missing="omit", jobs=jobs,
                                                                     rules="library"))),
                                     expected)

    def test_errors(self):
        cases = [
            ((TABLE_ROWS, 1), {}, r"period must be 2 or more, not 1"),
            ((TABLE_ROWS, 4), {"min_periods": 5}, r"min_periods must be between 1 and the period \(4\), not 5"),
            ((TABLE_ROWS, 4), {"method": "tau"}, r"unknown method 'tau'"),
            ((TABLE_ROWS, 4), {"rules": "loose"}, r"unknown rules 'loose'"),
            # The first missing cell by row, then by column.
            ((TABLE_ROWS, 4), {"missing": "raise"}, r"the value of column 4 at row 0 is missing"),
            (([1.0, 2.0], 4), {}, r"two-dimensional"),
        ]
        for arguments, keywords, message in cases:
            with self.subTest(keywords=keywords, message=message):
                with self.assertRaisesRegex(ValueError, message):
                    duostat.rolling_corr(*arguments, **keywords)

    @unittest.skipIf(numpy is None, "NumPy is not installed")
    def test_an_array_gives_rows_by_columns_by_columns(self):
        table = numpy.array(TABLE_ROWS, dtype=float)
        result = duostat.rolling_corr(table, 4, "spearman", missing="omit", min_periods=2, rules="library")
        self.assertIsInstance(result, numpy.ndarray)
        self.assertEqual(result.shape, (9, 5, 5))
        against = duostat.rolling_corr(table, 4, other=table[:, 1], rules="library")
        self.assertEqual(against.shape, (9, 5))

    @unittest.skipIf(pandas is None, "pandas is not installed")
    def test_a_frame_gives_pandas_layout(self):
        columns = random_columns(7, 50, 4)
        frame = pandas.DataFrame({name: values for name, values in zip("abcd", columns)},
                                 index=pandas.date_range("2024-03-01", periods=50, freq="D", name="day"))
        frame.columns.name = "field"
        frame["label"] = ["x"] * 50  # not numeric: left out, as pandas would refuse it
        numeric = frame[list("abcd")]
        for min_periods in (None, 3):
            with self.subTest(min_periods=min_periods):
                ours = duostat.rolling_corr(frame, 10, min_periods=min_periods, rules="library")
                theirs = numeric.rolling(10, min_periods=min_periods).corr()
                self.assertIsInstance(ours, pandas.DataFrame)
                self.assertTrue(ours.index.equals(theirs.index))
                self.assertEqual(list(ours.index.names), list(theirs.index.names))
                self.assertTrue(ours.columns.equals(theirs.columns))
                self.assertEqual(ours.columns.name, theirs.columns.name)
                numpy.testing.assert_allclose(ours.to_numpy(), theirs.to_numpy(), rtol=1e-10, atol=1e-10)
                for a, b in (("a", "c"), ("d", "b"), ("b", "b")):
                    expected = oracle.rolling("pearson", 0, frame[a].tolist(), frame[b].tolist(), 10, min_periods)
                    self.assertEqual(bits(ours.xs(a, level=1)[b].to_numpy()), bits(expected))
        ours = duostat.rolling_corr(frame, 10, other=frame["a"], method="kendall", rules="library")
        theirs = numeric.rolling(10).corr(frame["a"])
        self.assertTrue(ours.index.equals(theirs.index))
        self.assertTrue(ours.columns.equals(theirs.columns))
        self.assertEqual(bits(ours["c"].to_numpy()),
                         bits(oracle.rolling("kendall", 0, frame["c"].tolist(), frame["a"].tolist(), 10)))
        gaps = frame.copy()
        gaps.iloc[7, 1] = NAN
        with self.assertRaisesRegex(ValueError, r"column 'b' at row 7 \(index label Timestamp\('2024-03-08"):
            duostat.rolling_corr(gaps, 10, missing="raise", rules="library")


if __name__ == "__main__":
    unittest.main()
