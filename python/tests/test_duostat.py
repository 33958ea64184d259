"""The per-window functions, checked against values worked out by hand and
against the library's exports called directly through ctypes on windows that
the tests build themselves (oracle.py), under each missing-value policy.

Run with the module on the path and DUOSTAT_LIBRARY naming the built
library, e.g. from the repository root:

    DUOSTAT_LIBRARY=build/native/bin/libduostat.so PYTHONPATH=python \\
        python3 -m unittest discover -s python/tests

or with the module installed from the wheel, which finds its library itself.
"""

import array
import ctypes
import doctest
import math
import os
import shutil
import struct
import tempfile
import unittest

import duostat
import fresh_interpreter
import oracle

from oracle import pandas

NAN = float("nan")
INF = float("inf")
X = [1.0, 2.0, 3.0, 4.0, 5.0, 6.0]
Y = [1.0, 3.0, 2.0, 5.0, 4.0, 6.0]

# Worked out by hand for X and Y (no ties): deviations of X -2.5..2.5, of Y
# -2.5, -0.5, -1.5, 1.5, 0.5, 2.5, so sxx = syy = 17.5 and sxy = 15.5.
R = 31.0 / 35.0
# With 4 degrees of freedom the two-sided t probability of r is
# I_u(2, 1/2) with 1 - u = r^2, which integrates to 1 - 3|r|/2 + |r|^3/2.
R_SIGNIFICANCE = 1.0 - 1.5 * R + 0.5 * R**3
# 13 of the 15 pairs are concordant, (2, 3) and (4, 5) discordant.
TAU = 11.0 / 15.0
TAU_Z = TAU / math.sqrt((4 * 6 + 10) / (9 * 6 * 5))
# The values are their own ranks: squared differences 0+1+1+1+1+0 = 4,
# expected (6^3 - 6) / 6 = 35, variance 5 * 6 * 6 * 7 * 7 / 36 = 245.
SPEARMAN_Z = (4.0 - 35.0) / math.sqrt(245.0)


direct = oracle.direct


def no_spread(measure, pairs, policy):
    """Whether the statistic rules make the window NaN: x or y a single value among the pairs computed on.

    Those are the complete pairs under omit, else every pair (a NaN passed
    to the library equals nothing, so it is spread). Kendall's export is
    NaN there already and needs no rule.
    """
    if measure == "kendall":
        return False
    pairs = [(oracle.as_float(x), oracle.as_float(y)) for x, y in pairs]
    if policy == "omit":
        pairs = [(x, y) for x, y in pairs if not (math.isnan(x) or math.isnan(y))]
    return any(all(pair[side] == pairs[0][side] for pair in pairs) for side in (0, 1))


def same(a, b):
    """Equal bits, NaN payloads and signs too: every NaN given is the library's one."""
    return struct.pack("<d", a) == struct.pack("<d", b)


class KnownValues(unittest.TestCase):
    def assertClose(self, actual, expected, relative, what):
        if math.isnan(expected):
            self.assertTrue(math.isnan(actual), "%s: %r, expected NaN" % (what, actual))
        elif relative == 0:
            self.assertEqual(actual, expected, what)
        else:
            self.assertLessEqual(abs(actual - expected), relative * abs(expected),
                                 "%s: %r, expected %r" % (what, actual, expected))

    def test_values_worked_out_by_hand(self):
        ramp_nan = X + [NAN]  # read backward from shift 1: 6, 5, ..., 1
        y_after_nan = [NAN] + Y  # read forward from shift 1: Y
        cases = [
            ("pearson", X, Y, {}, R, 1e-15),
            ("pearson", X, Y, {"x_forward": False, "y_forward": False}, R, 1e-15),
            ("pearson", X, Y, {"y_forward": False}, -R, 1e-15),
            ("pearson", X, Y, {"x_forward": False}, -R, 1e-15),
            ("pearson", X, Y, {"output": "fisher_z"}, math.atanh(R), 1e-14),
            ("pearson", X, Y, {"output": "significance"}, R_SIGNIFICANCE, 1e-11),
            ("pearson", X, Y, {"y_forward": False, "output": 2}, R_SIGNIFICANCE, 1e-11),
            # First three pairs: deviations -1, 0, 1 and -1, 1, 0, r = 1/2.
            ("pearson", X, Y, {"period": 3}, 0.5, 1e-15),
            ("pearson", [NAN] + X, y_after_nan, {"shift": 1}, R, 1e-15),
            ("pearson", ramp_nan, y_after_nan, {"shift": 1, "x_forward": False}, -R, 1e-15),
            ("pearson", [1.0, NAN, 3.0, 4.0, 5.0, 6.0], Y, {}, NAN, 0),
            ("pearson", X, [1.0, 3.0, 2.0, 5.0, 4.0, INF], {"output": "fisher_z"}, NAN, 0),
            ("kendall", X, Y, {}, TAU, 1e-15),
            ("kendall", X, Y, {"x_forward": False, "y_forward": False}, TAU, 1e-15),
            ("kendall", X, Y, {"y_forward": False}, -TAU, 1e-15),
            ("kendall", X, Y, {"output": "normal_score"}, TAU_Z, 1e-14),
            ("kendall", X, Y, {"output": "fisher_z"}, math.atanh(TAU), 1e-14),
            # The library's complementary error function is a fixed
            # approximation, good to about 1.2e-7.
            ("kendall", X, Y, {"output": "significance"}, math.erfc(TAU_Z / math.sqrt(2.0)), 1e-6),
            ("kendall", ramp_nan, y_after_nan, {"shift": 1, "x_forward": False}, -TAU, 1e-15),
            # Passed to the library, the ten pairs without the NaN are
            # concordant and the five with it count as discordant: (10 - 5) / 15.
            ("kendall", [1.0, NAN, 3.0, 4.0, 5.0, 6.0], X, {"missing": "library"}, 1.0 / 3.0, 1e-15),
            ("kendall", [1.0, NAN, 3.0, 4.0, 5.0, 6.0], X, {}, NAN, 0),
            # Left out, the other five pairs are all concordant.
            ("kendall", [1.0, NAN, 3.0, 4.0, 5.0, 6.0], X, {"missing": "omit"}, 1.0, 1e-15),
            ("spearman", [1.0, None, 3.0, 4.0, 5.0, 6.0], Y, {}, NAN, 0),
            # Five pairs of a window of 2 .. 5 are computed: r of 1..5 with
            # itself, and of (1, 2) with (2, 1).
            ("pearson", X[:5], X[:5], {}, 1.0, 1e-15),
            ("pearson", X, Y, {"shift": 4}, 1.0, 1e-15),
            ("kendall", [1.0, 2.0], [2.0, 1.0], {}, -1.0, 1e-15),
            ("spearman", X[:3], [3.0, 1.0, 2.0], {}, -0.5, 1e-15),
            ("spearman", X, Y, {}, R, 1e-15),
            ("spearman", X, Y, {"output": "squared_rank_diff_sum"}, 4.0, 0),
            ("spearman", X, Y, {"output": "expected_squared_rank_diff_sum"}, 35.0, 0),
            ("spearman", X, Y, {"output": "squared_rank_diff_z"}, SPEARMAN_Z, 1e-14),
            ("spearman", X, Y, {"output": "significance"}, R_SIGNIFICANCE, 1e-11),
            # Y read backward is 6, 4, 5, 2, 3, 1: differences 5, 2, 2, 2, 2, 5.
            ("spearman", X, Y, {"y_forward": False, "output": "squared_rank_diff_sum"}, 66.0, 0),
            ("spearman", X, Y, {"y_forward": False}, -R, 1e-15),
            ("spearman", ramp_nan, y_after_nan, {"shift": 1, "x_forward": False}, -R, 1e-15),
        ]
        for measure, x, y, keywords, expected, relative in cases:
            what = "%s(%s)" % (measure, keywords)
            with self.subTest(what):
                actual = getattr(duostat, measure)(x, y, **keywords)
                self.assertIsInstance(actual, float)
                self.assertClose(actual, expected, relative, what)

    def test_spearman_passes_a_nan_to_the_library_on_request(self):
        x = [1.0, NAN, 3.0, 4.0, 5.0, 6.0]
        for name, number in oracle.library_outputs("spearman"):
            with self.subTest(name):
                value = duostat.spearman(x, Y, output=name, missing="library")
                self.assertTrue(math.isfinite(value))
                self.assertTrue(same(value, direct("spearman", x, 1, Y, 1, 6, 0, 6, number)))

    def test_a_window_of_two_to_five_pairs_is_computed_as_inside_a_longer_array(self):
        five = [1.0, 2.0, 4.0, 3.0, 5.0]
        other = [2.0, 1.0, 3.0, 5.0, 4.0]
        for measure in duostat.OUTPUTS:
            function = getattr(duostat, measure)
            for name, number in oracle.library_outputs(measure):
                for n in (2, 3, 4, 5):
                    with self.subTest(measure=measure, output=name, n=n):
                        # The same window at the start of a long array, as a host reads it.
                        longer = five[:n] + [9.0] * 6
                        expected = direct(measure, longer, 1, other[:n] + [9.0] * 6, 1, len(longer), 0, n, number)
                        self.assertTrue(same(function(five[:n], other[:n], output=name), expected))
                        self.assertTrue(same(function(five, other, period=n, output=name), expected))

    def test_fewer_than_two_usable_pairs_raise_value_error(self):
        six = [float(v) for v in range(6)]
        cases = [
            ("no values", [], [], {}),
            ("one value", [1.0], [2.0], {}),
            ("one pair left after the shift", six, six[::-1], {"shift": 5}),
            ("shift past the end", six, six[::-1], {"shift": 6}),
            ("shift far past the end", six, six[::-1], {"shift": 10**12}),
            ("one complete pair", [1.0, None, 3.0], [NAN, 2.0, 1.0], {"missing": "omit"}),
        ]
        for what, x, y, keywords in cases:
            for measure in duostat.OUTPUTS:
                with self.subTest(what, measure=measure):
                    with self.assertRaisesRegex(ValueError, r"empty|fewer than two usable pairs"):
                        getattr(duostat, measure)(x, y, **keywords)

    def test_a_period_below_two_raises_value_error(self):
        for period in (1, 0, -3, -(2**40)):
            for measure in duostat.OUTPUTS:
                with self.subTest(measure=measure, period=period):
                    with self.assertRaisesRegex(ValueError, r"period must be 2 or more.*not %d" % period):
                        getattr(duostat, measure)(X, Y, period=period)

    def test_a_period_beyond_the_series_takes_every_pair(self):
        for measure in duostat.OUTPUTS:
            function = getattr(duostat, measure)
            with self.subTest(measure):
                self.assertTrue(same(function(X, Y, period=10**12), function(X, Y)))
                self.assertTrue(same(function(X, Y, period=7), function(X, Y, period=6)))


class AgainstDirectCalls(unittest.TestCase):
    SERIES = [
        ("continuous", [0.3, -1.7, 2.9, 4.4, -0.2, 1.1, 3.8, -2.6, 0.9, 5.5],
         [1.2, 0.4, -0.8, 3.3, 2.2, -1.9, 4.1, 0.0, -0.5, 2.7]),
        ("ties", [1.0, 2.0, 2.0, 4.0, 5.0, 5.0, 5.0, 8.0, 9.0, 9.0],
         [3.0, 3.0, 1.0, 2.0, 2.0, 6.0, 7.0, 7.0, 9.0, 0.0]),
        ("NaN, None and infinity", [1.0, NAN, 3.0, 4.0, INF, 6.0, 7.0, 8.0, 9.0, 10.0],
         [2.0, 1.0, 4.0, 3.0, 6.0, 5.0, -INF, 7.0, None, 9.0]),
        ("missing at both ends", [None, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0], [1.0, 3.0, 2.0, 5.0, 4.0, 7.0, NAN]),
    ]
    # (shift, period): whole, shortened, 2 .. 5 pairs, a period past the end.
    WINDOWS = [(0, None), (0, 4), (2, 5), (3, 100), (4, 6), (8, 3), (5, 2)]

    def test_the_library_policy_is_a_hosts_call(self):
        # What a host that passes NaN receives, bit for bit, for every output,
        # direction, shift and period.
        compared = 0
        for label, x, y in self.SERIES:
            floats_x = [oracle.as_float(v) for v in x]
            floats_y = [oracle.as_float(v) for v in y]
            for measure, outputs in duostat.OUTPUTS.items():
                function = getattr(duostat, measure)
                for name, number in oracle.library_outputs(measure):
                    for x_forward in (True, False):
                        for y_forward in (True, False):
                            for shift, period in self.WINDOWS:
                                if len(x) - shift < 2:
                                    continue
                                expected = direct(measure, floats_x, int(x_forward), floats_y, int(y_forward),
                                                  len(x), shift, len(x) if period is None else period, number)
                                arguments = dict(period=period, shift=shift, x_forward=x_forward,
                                                 y_forward=y_forward, missing="library", rules="library")
                                by_name = function(x, y, output=name, **arguments)
                                by_number = function(x, y, output=number, **arguments)
                                with self.subTest(label, measure=measure, output=name, x_forward=x_forward,
                                                  y_forward=y_forward, shift=shift, period=period):
                                    self.assertTrue(same(by_name, expected), "%r, directly %r" % (by_name, expected))
                                    self.assertTrue(same(by_number, expected),
                                                    "%r, directly %r" % (by_number, expected))
                                compared += 1
        self.assertEqual(compared, (3 * 7 + 6) * 13 * 4)

    def test_each_policy_against_the_window_built_here(self):
        compared = 0
        for label, x, y in self.SERIES:
            for measure in duostat.OUTPUTS:
                function = getattr(duostat, measure)
                for name, number in oracle.library_outputs(measure):
                    for policy in ("propagate", "omit", "raise", "library"):
                        for x_forward, y_forward in ((True, True), (False, False), (True, False)):
                            for shift, period in self.WINDOWS:
                                pairs = oracle.export_pairs(x, y, shift, period, x_forward, y_forward)
                                arguments = dict(period=period, shift=shift, x_forward=x_forward,
                                                 y_forward=y_forward, output=name, missing=policy)
                                with self.subTest(label, measure=measure, output=name, policy=policy,
                                                  x_forward=x_forward, y_forward=y_forward, shift=shift,
                                                  period=period):
                                    try:
                                        expected = oracle.window_value(measure, number, pairs, policy)
                                    except oracle.TooFew:
                                        with self.assertRaisesRegex(ValueError, "fewer than two usable pairs"):
                                            function(x, y, **arguments)
                                    except oracle.Missing:
                                        with self.assertRaisesRegex(ValueError, r"missing='raise'"):
                                            function(x, y, **arguments)
                                    else:
                                        actual = function(x, y, rules="library", **arguments)
                                        self.assertTrue(same(actual, expected), "%r, expected %r" % (actual, expected))
                                        # The statistic rules: NaN where the complete pairs leave x or y a
                                        # single value, else the export's bits.
                                        statistic = function(x, y, **arguments)
                                        if no_spread(measure, pairs, policy):
                                            self.assertTrue(math.isnan(statistic), "%r, expected NaN" % statistic)
                                        else:
                                            self.assertTrue(same(statistic, expected),
                                                            "%r, expected %r" % (statistic, expected))
                                compared += 1
        self.assertEqual(compared, 4 * 13 * 4 * 3 * len(self.WINDOWS))

    def test_raise_names_the_first_missing_value_of_the_window(self):
        x = [1.0, 2.0, None, 4.0, 5.0, 6.0, 7.0, 8.0]
        y = [1.0, 3.0, 2.0, 5.0, NAN, 6.0, 8.0, NAN]
        cases = [
            ({}, r"the value of x at position 2 is missing"),
            ({"shift": 3}, r"the value of y at position 4 is missing"),
            # Read backward from the end: the window is rows 7, 6, 5, 4; the
            # first missing value in the order of the rows is y's at row 4.
            ({"x_forward": False, "y_forward": False, "period": 4}, r"the value of y at position 4 is missing"),
            ({"y_forward": False, "period": 3}, r"the value of x at position 2 is missing"),
        ]
        for keywords, message in cases:
            with self.subTest(keywords):
                with self.assertRaisesRegex(ValueError, message):
                    duostat.kendall(x, y, missing="raise", **keywords)
        self.assertTrue(same(duostat.kendall(x, y, missing="raise", shift=5, period=2),
                             oracle.export_window("kendall", 0, [(6.0, 6.0), (7.0, 8.0)])))

    @unittest.skipIf(pandas is None, "pandas is not installed")
    def test_raise_names_the_index_label_of_a_series(self):
        x = pandas.Series([1.0, 2.0, 3.0, pandas.NA, 5.0, 6.0], dtype="Float64", index=list("abcdef"))
        with self.assertRaisesRegex(ValueError, r"the value of x at position 3 \(index label 'd'\) is missing"):
            duostat.pearson(x, X, missing="raise")

    def test_every_spelling_of_an_output_name(self):
        library_names = {
            "coefficient": "Coefficient", "fisher_z": "FisherZ", "significance": "Significance",
            "normal_score": "NormalScore", "squared_rank_diff_sum": "SquaredRankDiffSum",
            "expected_squared_rank_diff_sum": "ExpectedSquaredRankDiffSum", "squared_rank_diff_z": "SquaredRankDiffZ",
        }
        for measure in duostat.OUTPUTS:
            function = getattr(duostat, measure)
            for name, number in oracle.library_outputs(measure):
                expected = direct(measure, X, 1, Y, 1, 6, 0, 6, number)
                spellings = [name, library_names[name], name.upper(), name.replace("_", "-"),
                             library_names[name].lower(), number]
                for spelling in spellings:
                    with self.subTest(measure=measure, output=spelling):
                        self.assertTrue(same(function(X, Y, output=spelling), expected))

    def test_containers_give_the_same_result_as_a_list(self):
        x = [0.5, 2.0, 1.5, 4.0, 3.0, 6.5, 5.0, 8.0]
        y = [1.0, 0.0, 3.0, 2.5, 5.0, 4.0, 7.5, 6.0]
        doubled = array.array("d", [v for value in x for v in (value, -99.0)])
        packed = struct.pack("=%dd" % len(x), *x)
        writable = bytearray(struct.pack("=%dd" % len(x), *x))
        containers = [
            ("tuple", tuple(x)),
            ("array of doubles", array.array("d", x)),
            ("array of floats", array.array("f", x)),
            ("memoryview of doubles", memoryview(array.array("d", x))),
            ("read-only buffer", memoryview(packed).cast("d")),
            ("writable bytes cast to doubles", memoryview(writable).cast("d")),
            ("strided memoryview", memoryview(doubled)[::2]),
        ]
        integers = [3, 1, 4, 1, 5, 9, 2, 6]
        for measure, outputs in duostat.OUTPUTS.items():
            function = getattr(duostat, measure)
            for output, _ in oracle.library_outputs(measure):
                expected = function(x, y, output=output)
                for label, container in containers:
                    with self.subTest(label, measure=measure, output=output):
                        self.assertTrue(same(function(container, y, output=output), expected))
                        self.assertTrue(same(function(y, container, output=output), function(y, x, output=output)))
                with self.subTest("integers", measure=measure, output=output):
                    as_floats = function([float(v) for v in integers], y, output=output)
                    self.assertTrue(same(function(integers, y, output=output), as_floats))
                    self.assertTrue(same(function(array.array("i", integers), y, output=output), as_floats))
                    self.assertTrue(same(function(range(8), y, output=output),
                                         function([float(v) for v in range(8)], y, output=output)))

    def test_every_kind_of_missing_value_is_missing(self):
        with_nan = [1.0, 2.0, NAN, 4.0, 5.0, 6.0, 7.0]
        y = [2.0, 1.0, 4.0, 3.0, 6.0, 7.0, 5.0]
        kinds = [("None", [1.0, 2.0, None, 4.0, 5.0, 6.0, 7.0])]
        if pandas is not None:
            kinds += [
                ("pandas.NA in a list", [1.0, 2.0, pandas.NA, 4.0, 5.0, 6.0, 7.0]),
                ("a Float64 Series", pandas.Series(with_nan, dtype="Float64")),
                ("an Int64 Series", pandas.Series([1, 2, None, 4, 5, 6, 7], dtype="Int64")),
                ("an object Series", pandas.Series([1.0, 2.0, None, 4, 5, 6, 7], dtype=object)),
                ("an object array", pandas.Series([1.0, 2.0, pandas.NA, 4, 5, 6, 7], dtype=object).to_numpy()),
                ("a masked array", oracle.numpy.ma.masked_array([1.0, 2.0, 99.0, 4.0, 5.0, 6.0, 7.0],
                                                                mask=[0, 0, 1, 0, 0, 0, 0])),
            ]
        for policy in ("propagate", "omit", "library"):
            for measure in duostat.OUTPUTS:
                function = getattr(duostat, measure)
                expected = function(with_nan, y, missing=policy)
                for label, x in kinds:
                    with self.subTest(label, policy=policy, measure=measure):
                        self.assertTrue(same(function(x, y, missing=policy), expected))
                        self.assertTrue(same(function(y, x, missing=policy), function(y, with_nan, missing=policy)))
                        with self.assertRaisesRegex(ValueError, "the value of x at position 2"):
                            function(x, y, missing="raise")

    def test_the_caller_arrays_are_left_as_they_were(self):
        x = array.array("d", [4.0, 2.0, 3.0, 1.0, 6.0, 5.0, NAN])
        y = array.array("d", [1.0, 5.0, 2.0, 2.0, 3.0, 6.0, 0.0])
        before = (x.tobytes(), y.tobytes())
        for measure in duostat.OUTPUTS:
            for output, _ in oracle.library_outputs(measure):
                for policy in ("propagate", "omit", "library"):
                    getattr(duostat, measure)(x, y, output=output, y_forward=False, missing=policy)
        self.assertEqual((x.tobytes(), y.tobytes()), before)


class ContractErrors(unittest.TestCase):
    def test_arguments_that_break_the_contract_raise_value_error(self):
        grid = memoryview(array.array("d", X * 2)).cast("B").cast("d", (2, 6))
        cases = [
            ("pearson", X, Y[:5], {}, r"same length.*6 and 5"),
            ("kendall", X + [7.0], Y, {}, r"same length.*7 and 6"),
            ("spearman", [], Y, {}, r"same length.*0 and 6"),
            ("pearson", X, Y, {"shift": -1}, r"shift must be 0 or more, not -1"),
            ("spearman", X, Y, {"shift": -10}, r"shift must be 0 or more"),
            ("pearson", X, Y, {"output": "pearson"}, r"unknown output 'pearson'.*coefficient, fisher_z, significance"),
            ("kendall", X, Y, {"output": "all"}, r"unknown output 'all'"),
            ("pearson", X, Y, {"output": "normal_score"}, r"pearson has no output 'normal_score'.*kendall"),
            ("pearson", X, Y, {"output": "TieCorrectedZ"}, r"pearson has no output 'TieCorrectedZ'.*kendall"),
            ("kendall", X, Y, {"output": "squared_rank_diff_z"}, r"kendall has no output.*spearman"),
            ("pearson", X, Y, {"output": 3}, r"pearson has no output 3"),
            ("kendall", X, Y, {"output": 4}, r"kendall has no output 4"),
            ("spearman", X, Y, {"output": 6}, r"unknown output 6; spearman's outputs are coefficient \(0\)"),
            ("spearman", X, Y, {"output": 100}, r"spearman has no output 100"),
            ("spearman", X, Y, {"output": -1}, r"unknown output -1"),
            ("pearson", X, Y, {"output": 2**40}, r"unknown output 1099511627776"),
            ("pearson", X, Y, {"missing": "drop"}, r"unknown missing-value policy 'drop'; the policies are propagate, omit, raise"),
            ("pearson", X, Y, {"shift": -(2**70)}, r"shift is -\d+, beyond the 64-bit"),
            ("pearson", grid, Y, {}, r"x must be one-dimensional"),
            ("kendall", X, grid, {}, r"y must be one-dimensional"),
        ]
        for measure, x, y, keywords, message in cases:
            with self.subTest(measure=measure, keywords=keywords, message=message):
                with self.assertRaisesRegex(ValueError, message):
                    getattr(duostat, measure)(x, y, **keywords)

    def test_arguments_of_the_wrong_type_raise_type_error(self):
        cases = [
            (["a", "b", "c", "d", "e", "f"], Y, {}),
            ("123456", Y, {}),
            (X, Y, {"output": 1.0}),
            (X, Y, {"output": True}),
            (X, Y, {"shift": 1.5}),
            (X, Y, {"period": 4.0}),
            (X, Y, {"period": True}),
            (X, Y, {"missing": None}),
            (X, Y, {"output": None}),
        ]
        for x, y, keywords in cases:
            with self.subTest(x=x, keywords=keywords):
                with self.assertRaises(TypeError):
                    duostat.pearson(x, y, **keywords)

    def test_options_are_keywords_only(self):
        with self.assertRaises(TypeError):
            duostat.pearson(X, Y, 6)


class Documentation(unittest.TestCase):
    def test_the_module_docstring_examples_give_what_they_show(self):
        if oracle.numpy is None:
            self.skipTest("NumPy is not installed: the examples call .tolist() on an array")
        finder = doctest.DocTestFinder(recurse=False)
        runner = doctest.DocTestRunner()
        for test in finder.find(duostat):
            runner.run(test)
        self.assertEqual(runner.summarize(verbose=False).failed, 0)
        self.assertGreater(runner.summarize(verbose=False).attempted, 2)


class Version(unittest.TestCase):
    def test_the_version_is_the_engines_and_the_projects(self):
        self.assertRegex(duostat.__version__, r"^\d+\.\d+\.\d+$")
        engine = ctypes.CDLL(duostat.engine_path())
        engine.DuostatEngineVersion.restype = ctypes.c_char_p
        self.assertEqual(engine.DuostatEngineVersion().decode(), duostat.__version__)
        source = os.environ.get("DUOSTAT_TEST_SOURCE_DIR")
        if source:
            with open(os.path.join(source, "CMakeLists.txt")) as stream:
                self.assertRegex(stream.read(), r"project\(duostat\s+VERSION %s\s" % duostat.__version__.replace(".", r"\."))
        try:
            from importlib import metadata
            installed = metadata.version("duostat")
        except Exception:  # run from the source tree: no installed distribution
            installed = None
        if installed is not None:
            self.assertEqual(installed, duostat.__version__)


class FindingTheLibrary(unittest.TestCase):
    """The module in a fresh interpreter, so that nothing is loaded yet."""

    run_python = staticmethod(fresh_interpreter.run)

    def setUp(self):
        self.scratch = tempfile.mkdtemp(prefix="duostat-python-")
        self.addCleanup(shutil.rmtree, self.scratch)
        self.package = os.path.join(self.scratch, "duostat")
        shutil.copytree(os.path.dirname(duostat.__file__), self.package)
        # The package's Python files alone, without any library.
        for name in os.listdir(self.package):
            if not name.endswith(".py"):
                path = os.path.join(self.package, name)
                shutil.rmtree(path) if os.path.isdir(path) else os.remove(path)

    def test_the_library_next_to_the_module(self):
        copied = os.path.join(self.package, duostat._native._library_names()[0])
        shutil.copyfile(duostat.library_path(), copied)
        engine = os.path.join(self.package, duostat._native._engine_names()[0])
        shutil.copyfile(duostat.engine_path(), engine)
        result = self.run_python(
            "import duostat; print(repr(duostat.pearson(%r, %r))); print(duostat.library_path()); "
            "print(duostat.engine_path())" % (X, Y), self.scratch)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout.splitlines(), [repr(R), copied, engine])

    def test_the_environment_variable_wins(self):
        library = os.path.abspath(duostat.library_path())
        result = self.run_python("import duostat; print(duostat.library_path())", self.scratch, library)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout.strip(), library)

    def test_no_library_names_every_path_tried(self):
        result = self.run_python("import duostat; duostat.pearson([1], [1])", self.scratch)
        self.assertNotEqual(result.returncode, 0)
        self.assertIn("LibraryNotFoundError", result.stderr)
        for name in duostat._native._library_names():
            self.assertIn(os.path.join(self.package, name) + " (no such file)", result.stderr)
        self.assertIn(duostat.ENVIRONMENT_VARIABLE, result.stderr)

    def test_a_wrong_environment_variable_is_reported(self):
        missing = os.path.join(self.scratch, "missing", "libduostat.so")
        not_a_library = os.path.join(self.scratch, "not-a-library.so")
        with open(not_a_library, "w") as text:
            text.write("not a shared library\n")
        for path, reason in ((missing, "no such file"), (not_a_library, "cannot be loaded")):
            with self.subTest(reason):
                result = self.run_python("import duostat; duostat.kendall([1], [1])", self.scratch, path)
                self.assertNotEqual(result.returncode, 0)
                self.assertIn("%s=%s (%s" % (duostat.ENVIRONMENT_VARIABLE, path, reason), result.stderr)


if __name__ == "__main__":
    unittest.main()
