"""duostat.stats (pearsonr, spearmanr, kendalltau) against scipy.stats on data
built here, and against exact arithmetic where scipy is not exact (Kendall's
exact p above 33 pairs, the tie-corrected variance on heavily tied data);
and the per-window functions' rules and their fast call for NumPy arrays.

The comparisons with scipy run where scipy and NumPy are installed.
"""

import math
import pickle
import random
import threading
import unittest
import warnings
from fractions import Fraction

import duostat
import oracle
from duostat import stats
from oracle import bits, numpy, pandas
from test_kendall_statistics import permutations_by_inversions, score, tie_corrected_variance

try:
    from scipy import stats as scipy_stats
except ImportError:
    scipy_stats = None

NAN = float("nan")
ALTERNATIVES = ("two-sided", "greater", "less")
# Kendall's exact p is computed for fewer than this many pairs under "auto".
EXACT_BELOW = 50


def datasets():
    """(label, x, y) as lists: untied and tied, small to large, one of them at a tiny scale."""
    generator = random.Random(27)
    cases = []
    for n in (3, 4, 10, 33, 40, 60, 500):
        x = [float(v) for v in generator.sample(range(100000), n)]
        y = [v + generator.gauss(0.0, 30000.0) for v in x]
        cases.append(("%d pairs without ties" % n, x, y))
    for n in (8, 40, 300):
        x = [float(generator.randint(0, 4)) for _ in range(n)]
        y = [float(generator.randint(0, 4)) + 0.5 * xv for xv in x]
        cases.append(("%d pairs on five levels" % n, x, y))
    x = [generator.gauss(0.0, 1.0) for _ in range(50)]
    cases.append(("50 pairs at 1e-150", [v * 1e-150 for v in x], [(v + generator.gauss(0.0, 1.0)) * 1e-150 for v in x]))
    cases.append(("no association", [1.0, 2.0, 3.0, 4.0], [1.0, 4.0, 3.0, 2.0]))
    return cases


def close(test, actual, expected, relative, what):
    if math.isnan(expected):
        test.assertTrue(math.isnan(actual), "%s: %r, expected NaN" % (what, actual))
    else:
        test.assertLessEqual(abs(actual - expected), relative * abs(expected),
                             "%s: %r, expected %r" % (what, actual, expected))


def exact_kendall_p(x, y, alternative):
    """P(S' >= S), P(S' <= S) or the two-sided p over the n! orderings, as a Fraction (no ties)."""
    n = len(x)
    pairs = n * (n - 1) // 2
    discordant = (pairs - score(x, y)) // 2
    counts = permutations_by_inversions(n)
    total = math.factorial(n)
    # S' >= S exactly when D' <= D.
    greater = Fraction(sum(counts[:discordant + 1]), total)
    less = Fraction(sum(counts[discordant:]), total)
    return {"greater": greater, "less": less, "two-sided": min(Fraction(1), 2 * min(greater, less))}[alternative]


@unittest.skipIf(scipy_stats is None or numpy is None, "scipy and NumPy are not installed")
class AgainstScipy(unittest.TestCase):
    def test_statistic_and_p_value_as_scipy(self):
        tests = (("pearsonr", stats.pearsonr, scipy_stats.pearsonr),
                 ("spearmanr", stats.spearmanr, scipy_stats.spearmanr),
                 ("kendalltau", stats.kendalltau, scipy_stats.kendalltau))
        for label, x, y in datasets():
            xs, ys = numpy.array(x), numpy.array(y)
            untied = len(set(x)) == len(x) and len(set(y)) == len(y)
            for name, ours, theirs in tests:
                for alternative in ALTERNATIVES:
                    with self.subTest(label, test=name, alternative=alternative):
                        got = ours(xs, ys, alternative=alternative)
                        options = {"alternative": alternative}
                        if name == "kendalltau" and untied and len(x) < EXACT_BELOW:
                            # Both exact: scipy's "auto" takes the normal approximation from 34 pairs.
                            options["method"] = "exact"
                        expected = theirs(xs, ys, **options)
                        close(self, got.statistic, expected.statistic, 1e-9, "statistic")
                        close(self, got.pvalue, expected.pvalue, 1e-9, "p-value")

    def test_each_method_and_variant_of_kendalltau(self):
        for label, x, y in datasets():
            untied = len(set(x)) == len(x) and len(set(y)) == len(y)
            methods = ["asymptotic"] + (["exact"] if untied and len(x) <= 60 else [])
            for method in methods:
                for variant in ("b", "c"):
                    for alternative in ALTERNATIVES:
                        with self.subTest(label, method=method, variant=variant, alternative=alternative):
                            got = stats.kendalltau(x, y, method=method, variant=variant, alternative=alternative)
                            expected = scipy_stats.kendalltau(x, y, method=method, variant=variant,
                                                              alternative=alternative)
                            close(self, got.statistic, expected.statistic, 1e-9, "statistic")
                            close(self, got.pvalue, expected.pvalue, 1e-9, "p-value")

    def test_nan_policies_as_scipy(self):
        x = numpy.array([1.0, 2.0, 3.0, NAN, 5.0, 6.0, 7.0, 8.0, 9.0, 10.0])
        y = numpy.array([2.0, 1.0, 4.0, 3.0, NAN, 5.0, 8.0, 7.0, 10.0, 9.0])
        for name in ("spearmanr", "kendalltau"):
            ours, theirs = getattr(stats, name), getattr(scipy_stats, name)
            for alternative in ALTERNATIVES:
                with self.subTest(name, alternative=alternative):
                    got = ours(x, y, nan_policy="omit", alternative=alternative)
                    expected = theirs(x, y, nan_policy="omit", alternative=alternative)
                    close(self, got.statistic, expected.statistic, 1e-9, "statistic")
                    close(self, got.pvalue, expected.pvalue, 1e-9, "p-value")
                    self.assertTrue(all(math.isnan(v) for v in ours(x, y, alternative=alternative)))
            with self.subTest(name, nan_policy="raise"), self.assertRaisesRegex(ValueError, "NaN"):
                ours(x, y, nan_policy="raise")

    def test_confidence_intervals_as_scipy(self):
        generator = random.Random(5)
        for n in (2, 3, 4, 10, 80):
            x = [generator.gauss(0.0, 1.0) for _ in range(n)]
            y = [v + generator.gauss(0.0, 1.0) for v in x]
            for alternative in ALTERNATIVES:
                ours = stats.pearsonr(x, y, alternative=alternative)
                theirs = scipy_stats.pearsonr(x, y, alternative=alternative)
                for level in (0.0, 0.5, 0.9, 0.95, 0.999, 1.0):
                    with self.subTest(n=n, alternative=alternative, level=level):
                        got = ours.confidence_interval(level)
                        expected = theirs.confidence_interval(level)
                        close(self, got.low, expected.low, 1e-9, "low")
                        close(self, got.high, expected.high, 1e-9, "high")
        # The default level, and r = 1 with its interval of one point.
        x = [float(v) for v in range(10)]
        self.assertEqual(tuple(stats.pearsonr(x, [3 * v for v in x]).confidence_interval()), (1.0, 1.0))
        expected = scipy_stats.pearsonr(x, [v * v for v in x]).confidence_interval()
        got = stats.pearsonr(x, [v * v for v in x]).confidence_interval()
        close(self, got.low, expected.low, 1e-9, "low")
        close(self, got.high, expected.high, 1e-9, "high")

    def test_the_shapes_of_input_that_scipy_reads(self):
        x = numpy.array([1.0, 5.0, 3.0, 2.0, 8.0, 6.0, 4.0, 7.0])
        y = numpy.array([2.0, 4.0, 3.0, 1.0, 7.0, 8.0, 6.0, 5.0])
        calls = [
            ("a table's columns", lambda f: f(numpy.column_stack([x, y]))),
            ("a table's rows", lambda f: f(numpy.vstack([x, y]), axis=1)),
            ("two columns", lambda f: f(x.reshape(-1, 1), y.reshape(-1, 1))),
            ("tables read flat", lambda f: f(x.reshape(2, 4), y.reshape(2, 4), axis=None)),
            ("lists", lambda f: f(x.tolist(), y.tolist())),
        ]
        calls.append(("kendalltau reads any shape flat",
                      lambda f: (stats.kendalltau if f is stats.spearmanr else scipy_stats.kendalltau)(
                          x.reshape(2, 4), y.reshape(4, 2))))
        for label, call in calls:
            with self.subTest(label):
                got, expected = call(stats.spearmanr), call(scipy_stats.spearmanr)
                close(self, got.statistic, expected.statistic, 1e-12, "statistic")
                close(self, got.pvalue, expected.pvalue, 1e-9, "p-value")
        with self.assertRaisesRegex(ValueError, "one pair of series, not 3.*duostat.corr"):
            stats.spearmanr(numpy.column_stack([x, y, x]))

    def test_edges_as_scipy(self):
        cases = [
            ("two pairs", [1.0, 2.0], [3.0, 1.0]),
            ("three pairs in order", [1.0, 2.0, 3.0], [2.0, 4.0, 7.0]),
            ("a constant y", [1.0, 2.0, 3.0, 4.0], [5.0, 5.0, 5.0, 5.0]),
            ("a constant x", [2.0] * 6, [1.0, 3.0, 2.0, 5.0, 4.0, 6.0]),
        ]
        for label, x, y in cases:
            for name in ("pearsonr", "spearmanr", "kendalltau"):
                for alternative in ALTERNATIVES:
                    with self.subTest(label, test=name, alternative=alternative):
                        with warnings.catch_warnings(record=True) as ours_warned:
                            warnings.simplefilter("always")
                            got = getattr(stats, name)(x, y, alternative=alternative)
                        with warnings.catch_warnings(record=True) as theirs_warned:
                            warnings.simplefilter("always")
                            expected = getattr(scipy_stats, name)(x, y, alternative=alternative)
                        close(self, got.statistic, expected.statistic, 1e-15, "statistic")
                        if abs(got.statistic) != 1:  # where scipy's r is an ulp off 1 and its p not 0
                            close(self, got.pvalue, expected.pvalue, 1e-9, "p-value")
                        # A warning where scipy warns, of the same kind.
                        self.assertEqual([w.category.__name__ for w in ours_warned],
                                         [w.category.__name__ for w in theirs_warned])


class ExactArithmetic(unittest.TestCase):
    def test_kendalls_exact_p_as_the_orderings_count_it(self):
        # Under "auto" for n < 50 without ties, and as asked for above it;
        # scipy's "auto" gives the normal approximation from 34 pairs on.
        generator = random.Random(3)
        for n in (2, 3, 9, 34, 49, 60):
            x = [float(v) for v in generator.sample(range(1000), n)]
            y = [v + generator.gauss(0.0, 400.0) for v in x]
            for alternative in ALTERNATIVES:
                method = "auto" if n < EXACT_BELOW else "exact"
                with self.subTest(n=n, alternative=alternative, method=method):
                    expected = exact_kendall_p(x, y, alternative)
                    got = stats.kendalltau(x, y, alternative=alternative, method=method).pvalue
                    close(self, got, float(expected), 1e-14, "p-value")
        # 50 pairs and more without ties: the normal approximation under "auto".
        x = [float(v) for v in generator.sample(range(1000), EXACT_BELOW)]
        y = [v + generator.gauss(0.0, 400.0) for v in x]
        self.assertEqual(stats.kendalltau(x, y).pvalue, stats.kendalltau(x, y, method="asymptotic").pvalue)
        self.assertNotEqual(stats.kendalltau(x, y).pvalue, stats.kendalltau(x, y, method="exact").pvalue)

    def test_tie_corrected_p_with_the_variance_formed_exactly(self):
        # 827 zeros and a 2 against their negatives: z = -28.757607689096811.
        # A variance summed in doubles is off by 3e-12 here, which moves the
        # p-value (about 1e-181) by 4e-9 of itself.
        cases = [("827 zeros and a 2", [0.0] * 827 + [2.0], [-0.0] * 827 + [-2.0])]
        generator = random.Random(8)
        x = [float(generator.randint(0, 2)) for _ in range(400)]
        cases.append(("400 pairs on three levels", x, [v + generator.randint(0, 1) for v in x]))
        for label, x, y in cases:
            for alternative in ALTERNATIVES:
                with self.subTest(label, alternative=alternative):
                    z = score(x, y) / math.sqrt(tie_corrected_variance(x, y))
                    tail = {"greater": z, "less": -z, "two-sided": abs(z)}[alternative]
                    expected = math.erfc(tail / math.sqrt(2.0)) / (1 if alternative == "two-sided" else 2)
                    got = stats.kendalltau(x, y, alternative=alternative).pvalue
                    close(self, got, expected, 1e-11, "p-value")


class Results(unittest.TestCase):
    def test_results_unpack_and_name_their_parts(self):
        x, y = [1.0, 2.0, 3.0, 4.0, 5.0, 6.0], [1.0, 3.0, 2.0, 5.0, 4.0, 6.0]
        for result in (stats.pearsonr(x, y), stats.spearmanr(x, y), stats.kendalltau(x, y)):
            with self.subTest(type(result).__name__):
                statistic, pvalue = result
                self.assertEqual((statistic, pvalue), (result.statistic, result.pvalue))
                self.assertEqual(result.correlation, statistic)
                self.assertEqual(result._asdict(), {"statistic": statistic, "pvalue": pvalue, "correlation": statistic})
                self.assertEqual(len(result), 2)
                self.assertEqual(pickle.loads(pickle.dumps(result)), result)
        # The coefficient is the per-window function's, under its rules.
        self.assertEqual(bits([stats.pearsonr(x, y).statistic]), bits([duostat.pearson(x, y)]))
        self.assertEqual(bits([stats.kendalltau(x, y).statistic]), bits([duostat.kendall(x, y)]))
        interval = pickle.loads(pickle.dumps(stats.pearsonr(x, y, alternative="less"))).confidence_interval()
        self.assertEqual(interval.low, -1.0)

    def test_one_sided_p_values_add_up(self):
        # P(greater) + P(less) = 1 for the continuous tests, and the smaller doubled is the two-sided p.
        generator = random.Random(2)
        x = [generator.gauss(0.0, 1.0) for _ in range(30)]
        y = [v + generator.gauss(0.0, 2.0) for v in x]
        for name in ("pearsonr", "spearmanr"):
            test = getattr(stats, name)
            greater, less = test(x, y, alternative="greater").pvalue, test(x, y, alternative="less").pvalue
            with self.subTest(name):
                self.assertAlmostEqual(greater + less, 1.0, places=15)
                self.assertEqual(2 * min(greater, less), test(x, y).pvalue)

    def test_a_perfect_order(self):
        # r, rs and tau are exactly 1 or -1, t is infinite; Kendall's p is that of one ordering in n!.
        x = [float(v) for v in range(7)]
        for sign in (1, -1):
            y = [sign * (2 * v + 1) for v in x]
            toward, away = ("greater", "less") if sign > 0 else ("less", "greater")
            for name in ("pearsonr", "spearmanr", "kendalltau"):
                test = getattr(stats, name)
                one_ordering = 1 / math.factorial(7) if name == "kendalltau" else 0.0
                with self.subTest(name, sign=sign):
                    self.assertEqual(test(x, y).statistic, sign)
                    self.assertEqual(test(x, y).pvalue, 2 * one_ordering)
                    self.assertEqual(test(x, y, alternative=toward).pvalue, one_ordering)
                    self.assertEqual(test(x, y, alternative=away).pvalue, 1.0)

    def test_pearson_is_scale_invariant(self):
        generator = random.Random(9)
        x = [generator.gauss(0.0, 1.0) for _ in range(40)]
        y = [v + generator.gauss(0.0, 1.0) for v in x]
        plain = stats.pearsonr(x, y)
        for k in (-900, -500, -30, 30, 500, 900):
            with self.subTest(k=k):
                scaled = stats.pearsonr([math.ldexp(v, k) for v in x], [math.ldexp(v, -k // 2) for v in y])
                self.assertEqual(bits(scaled), bits(plain))

    def test_refusals(self):
        x, y = [1.0, 2.0, 3.0, 4.0], [2.0, 1.0, 4.0, 3.0]
        cases = [
            (lambda: stats.pearsonr(x, y, alternative="two_sided"), "alternative must be 'two-sided', 'less' or"),
            (lambda: stats.spearmanr(x, y, nan_policy="skip"), "nan_policy must be 'propagate', 'raise' or 'omit'"),
            (lambda: stats.kendalltau(x, y, method="permutation"), "method must be 'auto', 'exact' or"),
            (lambda: stats.kendalltau(x, y, variant="a"), "variant must be 'b' or 'c', not 'a'"),
            (lambda: stats.pearsonr(x, y[:3]), "same length, not 4 and 3"),
            (lambda: stats.spearmanr(x, y[:3]), "same length, not 4 and 3"),
            (lambda: stats.kendalltau(x, y[:3]), "same length, not 4 and 3"),
            (lambda: stats.pearsonr([1.0], [2.0]), "at least two pairs, not 1"),
            (lambda: stats.kendalltau([1.0, 2.0, 2.0, 3.0], [1.0, 2.0, 3.0, 4.0], method="exact"), "without ties"),
            (lambda: stats.kendalltau(list(range(400)), list(range(400)), method="exact"), "not computed for 400"),
            (lambda: stats.pearsonr(x, y).confidence_interval(1.5), "between 0 and 1, not 1.5"),
            (lambda: stats.spearmanr(x, axis=None), "b is missing"),
        ]
        for call, message in cases:
            with self.subTest(message), self.assertRaisesRegex(ValueError, message):
                call()

    def test_missing_values_by_policy(self):
        x = [1.0, 2.0, NAN, 4.0, 5.0, 6.0]
        y = [2.0, 1.0, 3.0, 5.0, 4.0, 7.0]
        complete = ([1.0, 2.0, 4.0, 5.0, 6.0], [2.0, 1.0, 5.0, 4.0, 7.0])
        for name in ("pearsonr", "spearmanr", "kendalltau"):
            test = getattr(stats, name)
            with self.subTest(name):
                self.assertTrue(all(math.isnan(v) for v in test(x, y)))
                self.assertEqual(bits(test(x, y, nan_policy="omit")), bits(test(*complete)))
                with self.assertRaisesRegex(ValueError, r"x holds a NaN \(nan_policy='raise'\)"):
                    test(x, y, nan_policy="raise")
        # Fewer than two complete pairs: NaN, except from pearsonr, which refuses them.
        few = ([1.0, NAN, 3.0], [NAN, 2.0, 3.0])
        self.assertTrue(math.isnan(stats.spearmanr(*few, nan_policy="omit").statistic))
        self.assertTrue(math.isnan(stats.kendalltau(*few, nan_policy="omit").statistic))
        with self.assertRaisesRegex(ValueError, "at least two pairs, not 1"):
            stats.pearsonr(*few, nan_policy="omit")

    def test_a_series_with_one_value_warns_and_gives_nan(self):
        for name in ("pearsonr", "spearmanr"):
            with self.subTest(name), self.assertWarnsRegex(stats.ConstantInputWarning, "single value"):
                result = getattr(stats, name)([1.0, 2.0, 3.0, 4.0], [7.0] * 4)
                self.assertTrue(math.isnan(result.statistic) and math.isnan(result.pvalue))


class PerWindowRules(unittest.TestCase):
    def test_no_spread_is_nan_under_the_statistic_rules_only(self):
        x = [1.0, 2.0, 3.0, 4.0, 5.0, 6.0]
        constant = [2.0] * 6
        for measure in ("pearson", "spearman", "kendall"):
            function = getattr(duostat, measure)
            for output, number in oracle.library_outputs(measure):
                with self.subTest(measure, output=output):
                    self.assertTrue(math.isnan(function(x, constant, output=output)))
                    self.assertTrue(math.isnan(function(constant, x, output=output, rules="statistic")))
                    expected = oracle.export_window(measure, number, list(zip(x, constant)))
                    self.assertEqual(bits([function(x, constant, output=output, rules="library")]), bits([expected]))

    def test_the_missing_value_default_is_still_propagate(self):
        self.assertTrue(math.isnan(duostat.pearson([1.0, NAN, 3.0, 4.0], [1.0, 2.0, 4.0, 3.0])))

    def test_pearson_does_not_change_with_a_power_of_two(self):
        generator = random.Random(4)
        x = [generator.gauss(0.0, 1.0) for _ in range(250)]
        y = [v + generator.gauss(0.0, 1.0) for v in x]
        for output in ("coefficient", "fisher_z", "significance"):
            plain = bits([duostat.pearson(x, y, output=output)])
            for k in (-900, -100, 100, 900):
                with self.subTest(output, k=k):
                    scaled = [math.ldexp(v, k) for v in x]
                    self.assertEqual(bits([duostat.pearson(scaled, y, output=output)]), plain)
        # The export's r is not scale invariant; its bits stay reachable.
        tiny = [math.ldexp(v, -40) for v in x]
        self.assertEqual(bits([duostat.pearson(tiny, tiny, rules="library")]),
                         bits([oracle.export_window("pearson", 0, list(zip(tiny, tiny)))]))


@unittest.skipIf(pandas is None, "pandas is not installed")
class PerWindowLabels(unittest.TestCase):
    def test_two_series_are_paired_by_label(self):
        values = [1.0, 3.0, 2.0, 5.0, 4.0, 7.0, 6.0, 9.0, 8.0, 10.0]
        s = pandas.Series(values, index=range(10))
        reversed_ = s.iloc[::-1]
        shifted = pandas.Series([v * v for v in values], index=range(3, 13))
        for measure in ("pearson", "spearman", "kendall"):
            function = getattr(duostat, measure)
            with self.subTest(measure):
                # Reversed, each label still meets its own value.
                self.assertEqual(bits([function(s, reversed_)]), bits([function(values, values)]))
                # Shifted: the labels 3 .. 9 in both, the others missing on one side.
                overlap = [v * v for v in values][:7]
                self.assertEqual(bits([function(s, shifted, missing="omit")]), bits([function(values[3:], overlap)]))
                self.assertTrue(math.isnan(function(s, shifted)))
                # Unlabelled inputs stay positional.
                self.assertEqual(bits([function(s, values[::-1])]), bits([function(values, values[::-1])]))
        with self.assertRaisesRegex(ValueError, "index label 3 more than once"):
            duostat.pearson(s, pandas.Series(values, index=[0, 1, 2, 3, 3, 5, 6, 7, 8, 9]))


@unittest.skipIf(numpy is None, "NumPy is not installed")
class FastCall(unittest.TestCase):
    """A call on NumPy arrays of doubles skips the checks: it gives the checked call's bits and errors."""

    def calls(self):
        generator = numpy.random.default_rng(6)
        x = generator.normal(size=40)
        y = x + generator.normal(size=40)
        x[7] = NAN
        y[20] = y[21] = 1.5
        read_only = x.copy()
        read_only.flags.writeable = False
        return [
            ("every pair", x, y, {}),
            ("a period and a shift", x, y, {"period": 16, "shift": 9}),
            ("backward", x, y, {"period": 12, "shift": 3, "x_forward": False, "y_forward": 0}),
            ("omitted", x, y, {"missing": "omit"}),
            ("the library's rules", x, y, {"rules": "library", "missing": "library"}),
            ("a period beyond the series", x, y, {"period": 2**70, "shift": 30}),
            ("read-only", read_only, y, {"shift": 10}),
            ("strided", x[::2], y[1::2], {}),
        ]

    def test_same_bits_as_the_checked_call(self):
        for measure in ("pearson", "spearman", "kendall"):
            function = getattr(duostat, measure)
            for output in duostat.OUTPUTS[measure]:
                for label, x, y, options in self.calls():
                    with self.subTest(measure, output=output, call=label):
                        arguments = dict({"period": None, "shift": 0, "x_forward": True, "y_forward": True,
                                          "output": output, "missing": "propagate", "rules": "statistic"}, **options)
                        checked = duostat._checked_window(measure, x, y, **arguments)
                        self.assertEqual(bits([function(x, y, output=output, **options)]), bits([checked]))
                        # Twice: the second call goes the fast way with names taken.
                        self.assertEqual(bits([function(x, y, output=output, **options)]), bits([checked]))
                        self.assertEqual(bits([function(x.tolist(), y.tolist(), output=output, **options)]),
                                         bits([checked]))

    def test_threads_calling_at_once_each_get_their_own_value(self):
        # Each thread has its own result: the engine runs without the GIL, so one shared would be overwritten.
        generator = numpy.random.default_rng(12)
        windows = [(generator.normal(size=16), generator.normal(size=16)) for _ in range(8)]
        expected = [bits([duostat._checked_window("kendall", x, y, None, 0, True, True, "coefficient", "propagate",
                                                  "statistic")]) for x, y in windows]
        wrong = []

        def run(i):
            x, y = windows[i]
            for _ in range(3000):
                if bits([duostat.kendall(x, y)]) != expected[i]:
                    wrong.append(i)
                    return

        threads = [threading.Thread(target=run, args=(i,)) for i in range(len(windows))]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        self.assertEqual(wrong, [])

    def test_the_checked_calls_errors(self):
        x = numpy.array([1.0, 2.0, NAN, 4.0])
        y = numpy.array([2.0, NAN, 3.0, NAN])
        duostat.pearson(x, y)  # the names taken
        cases = [
            (lambda: duostat.pearson(x, y, missing="omit"), ValueError, "fewer than two usable pairs once"),
            (lambda: duostat.pearson(x, y, missing="raise"), ValueError, r"the value of y at position 1 is missing"),
            (lambda: duostat.pearson(x, y, shift=-1), ValueError, "shift"),
            (lambda: duostat.pearson(x, y, period=1), ValueError, "period must be 2 or more"),
            (lambda: duostat.pearson(x, y[:3]), ValueError, "same length, not 4 and 3"),
            (lambda: duostat.pearson(x[:0], y[:0]), ValueError, "empty"),
            (lambda: duostat.pearson(x, y, shift=1.0), TypeError, "shift must be an integer"),
            (lambda: duostat.pearson(x, y, output=False), TypeError, "not a bool"),
            (lambda: duostat.pearson(x, y, output=["coefficient"]), TypeError, "not list"),
            (lambda: duostat.pearson(x, y, rules="exact"), ValueError, "rules"),
            (lambda: duostat.pearson(x.reshape(2, 2), y.reshape(2, 2)), ValueError, "one-dimensional"),
        ]
        for call, error, message in cases:
            with self.subTest(message), self.assertRaisesRegex(error, message):
                call()


if __name__ == "__main__":
    unittest.main()
