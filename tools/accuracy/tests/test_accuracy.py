"""The exact statistics and the claim check of the accuracy tool.

Run with Debian's interpreter (numpy, mpmath):
    /usr/bin/python3 -m unittest discover -s tools/accuracy/tests
"""

from fractions import Fraction
import itertools
import math
import os
import sys
import unittest

import mpmath

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

import accuracy  # noqa: E402
import exact  # noqa: E402
import windows  # noqa: E402


def close(value, expected, digits=40):
    return abs(value - expected) <= abs(expected) * mpmath.mpf(10) ** -digits


class ExactStatistics(unittest.TestCase):
    def test_values_known_in_closed_form(self):
        x = [1.0, 2.0, 3.0, 4.0, 5.0, 6.0]
        y = [1.0, 3.0, 2.0, 5.0, 4.0, 6.0]
        pearson = exact.pearson(x, y)
        # sxx = syy = 17.5, sxy = 15.5; TINY shifts r by about 1e-21 only
        r = mpmath.mpf(31) / 35 * (1 - mpmath.mpf(1e-20) / mpmath.mpf(17.5))
        self.assertTrue(close(pearson["Coefficient"], r, 30))
        kendall = exact.kendall(x, y)
        self.assertTrue(close(kendall["Coefficient"], mpmath.mpf(11) / 15))
        z = (mpmath.mpf(11) / 15) / mpmath.sqrt(mpmath.mpf(34) / 270)
        self.assertTrue(close(kendall["NormalScore"], z))
        self.assertTrue(close(kendall["Significance"], mpmath.erfc(z / mpmath.sqrt(2))))
        spearman = exact.spearman([float(v) for v in range(1, 11)],
                                  [1.0, 3.0, 2.0, 5.0, 4.0, 7.0, 6.0, 9.0, 8.0, 10.0])
        self.assertEqual(spearman["SquaredRankDiffSum"], 8)
        self.assertEqual(spearman["ExpectedSquaredRankDiffSum"], 165)
        self.assertTrue(close(spearman["Coefficient"], 1 - mpmath.mpf(48) / 990))
        self.assertTrue(close(spearman["SquaredRankDiffZ"], mpmath.mpf(-157) / 55))

    def test_student_probability_against_closed_forms(self):
        # t = 1 with 3 degrees of freedom: 2/3 - sqrt(3) / (2 pi)
        expected = mpmath.mpf(2) / 3 - mpmath.sqrt(3) / (2 * mpmath.pi)
        self.assertTrue(close(exact.student_probability(3, mpmath.mpf(3) / 4), expected))
        # one degree of freedom is Cauchy: t = 1 gives 1/2
        self.assertTrue(close(exact.student_probability(1, mpmath.mpf(1) / 2), mpmath.mpf(1) / 2))

    def test_ties_midranks_and_tie_sums(self):
        x = [1.0, 1.0, 2.0, 3.0, 3.0, 3.0]
        ranks, tie_sum = exact._doubled_midranks(x)
        self.assertEqual(ranks, [3, 3, 6, 10, 10, 10])  # 1.5, 1.5, 3, 5, 5, 5
        self.assertEqual(tie_sum, 30)
        # tau-b with ties: concordance 13, 14 pairs untied in each series
        kendall = exact.kendall([1.0, 2.0, 2.0, 4.0, 5.0, 6.0], [1.0, 3.0, 2.0, 5.0, 5.0, 6.0])
        self.assertTrue(close(kendall["Coefficient"], mpmath.mpf(13) / 14))

    def test_constant_series(self):
        self.assertIsNone(exact.kendall([2.0] * 6, [1.0, 2.0, 3.0, 4.0, 5.0, 6.0])["Coefficient"])
        spearman = exact.spearman([2.0] * 8, [float(v) for v in range(8)])
        self.assertEqual(spearman["Coefficient"], 0)
        self.assertEqual(spearman["Significance"], 1)
        self.assertIsNone(spearman["SquaredRankDiffZ"])
        self.assertEqual(exact.pearson([3.0] * 6, [1.0, 3.0, 2.0, 5.0, 4.0, 6.0])["Coefficient"], 0)

    def test_scaling_is_exact(self):
        # values far apart in magnitude become integers of one scale exactly
        values = [1e-100, 3.0, -2.5e100, 0.0]
        integers, base = exact._scaled_integers(values)
        self.assertEqual([Fraction(i) * Fraction(2) ** base for i in integers],
                         [Fraction(v) for v in values])

    def test_fisher_keeps_small_coefficients(self):
        c = mpmath.mpf("1e-180")
        self.assertTrue(close(exact.fisher(c), c, 15))
        self.assertTrue(close(exact.fisher(mpmath.mpf(1)), 0.5 * mpmath.log(2 / mpmath.mpf(1e-20) + 1), 30))


class KendallStatistics(unittest.TestCase):
    def test_inversion_counts_are_those_of_every_permutation(self):
        for n in range(1, 7):
            counts = [0] * (n * (n - 1) // 2 + 1)
            for p in itertools.permutations(range(n)):
                counts[sum(p[i] > p[j] for i in range(n) for j in range(i + 1, n))] += 1
            self.assertEqual(list(exact.inversion_counts(n)), counts)

    def test_exact_probability_is_twice_the_smaller_tail(self):
        # n = 4: S = 6 (all concordant) in 1 of 24 orderings, S = 4 in 3
        self.assertEqual(exact.exact_kendall_probability(4, 6), Fraction(2, 24))
        self.assertEqual(exact.exact_kendall_probability(4, -4), Fraction(8, 24))
        self.assertEqual(exact.exact_kendall_probability(4, 0), 1)

    def test_tie_corrected_variance_is_the_permutation_variance(self):
        x = [1.0, 1.0, 2.0, 3.0, 3.0, 3.0]
        y = [0.0, -0.0, 1.0, 1.0, 2.0, 5.0]  # -0 ties with 0
        squares = []
        for p in itertools.permutations(y):
            squares.append(exact._kendall_counts(x, list(p))[0] ** 2)
        variance = Fraction(sum(squares), len(squares))
        s = exact._kendall_counts(x, y)[0]
        z = exact.kendall_statistics(x, y, s)["TieCorrectedZ"]
        self.assertTrue(close(z, s / mpmath.sqrt(exact._mpf(variance))))
        self.assertIsNone(exact.kendall_statistics(x, y, s)["ExactSignificance"])
        self.assertIsNone(exact.kendall_statistics([2.0] * 6, y, 0)["TieCorrectedZ"])


class Windows(unittest.TestCase):
    def test_windows_are_reproducible_and_seeds_differ(self):
        self.assertEqual(windows.window(3, 17), windows.window(3, 17))
        self.assertNotEqual(windows.window(3, 17)[2], windows.window(4, 17)[2])
        sizes = {len(windows.window(1, i)[2]) for i in range(300)}
        self.assertTrue(min(sizes) >= windows.N_MIN and max(sizes) <= windows.N_MAX)


class Check(unittest.TestCase):
    claims = [
        {"export": e, "output": o, "n_min": 6, "n_max": 1000, "low": 1e-3, "high": 1.0, "bound": 1e-14}
        for e, outputs in exact.OUTPUTS.items() for o in outputs
    ]

    def test_a_broken_claim_is_reported(self):
        records = [("Pearson", "Coefficient", 50, "normal", math.log10(0.5), 3e-14)]
        problems = accuracy.check(records, self.claims)
        self.assertEqual(len(problems), 1)
        self.assertIn("Pearson Coefficient", problems[0])

    def test_results_outside_a_claim_are_not_judged(self):
        records = [
            ("Pearson", "Coefficient", 50, "normal", math.log10(1e-5), 1.0),  # below abs_value_min
            ("Pearson", "Coefficient", 1001, "normal", math.log10(0.5), 1.0),  # above n_max
            ("Pearson", "Coefficient", 50, "normal", math.log10(0.5), 1e-14),  # on the bound
        ]
        self.assertEqual(accuracy.check(records, self.claims), [])

    def test_a_non_finite_result_breaks_a_claim(self):
        records = [("Kendall", "FisherZ", 6, "normal", math.log10(0.5), math.inf)]
        self.assertEqual(len(accuracy.check(records, self.claims)), 1)

    def test_an_output_without_a_full_claim_is_reported(self):
        claims = [c for c in self.claims if c["output"] != "NormalScore"]
        problems = accuracy.check([], claims)
        self.assertEqual(problems, ["Kendall NormalScore: no claim covers n = 6 to 1000"])
        # the exact probability exists up to n = 49 only, and needs a claim there
        claims = [c for c in self.claims if c["output"] != "ExactSignificance"]
        claims.append(dict(self.claims[0], export="Kendall", output="ExactSignificance", n_max=49))
        self.assertEqual(accuracy.check([], claims), [])
        claims[-1]["n_max"] = 30
        self.assertEqual(accuracy.check([], claims),
                         ["Kendall ExactSignificance: no claim covers n = 6 to 49"])

    def test_bounds_are_a_margin_above_the_largest_error(self):
        self.assertEqual(accuracy._bound(0.0), 0.0)
        self.assertGreaterEqual(accuracy._bound(3.1e-16), accuracy.MARGIN * 3.1e-16)
        self.assertLess(accuracy._bound(3.1e-16), accuracy.MARGIN * 3.1e-16 * 1.05)


if __name__ == "__main__":
    unittest.main()
