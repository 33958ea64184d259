"""Kendall's statistics that the engine computes itself (not library outputs):
the normal score of S with the tie-corrected variance, its two-sided
probability, and the exact permutation probability for fewer than 50 pairs
without ties, against brute-force computations here: S from every pair,
the variance from the tie counts, and the exact distribution of S counted
with integers.

Runs like test_duostat.py; compared with scipy.stats.kendalltau as well when
scipy is installed.
"""

import math
import random
import unittest
from fractions import Fraction

import duostat
import oracle
from oracle import bits

try:
    from scipy import stats
except ImportError:
    stats = None

NAN = float("nan")


def sign(value):
    return (value > 0) - (value < 0)


def score(x, y):
    """S = concordant - discordant pairs, a tie in either series counting neither."""
    n = len(x)
    return sum(sign(x[i] - x[j]) * sign(y[i] - y[j]) for i in range(n) for j in range(i + 1, n))


def tie_sizes(values):
    counts = {}
    for value in values:
        counts[value] = counts.get(value, 0) + 1
    return [t for t in counts.values() if t > 1]


def tie_corrected_variance(x, y):
    """The variance of S under no association, with ties in both series (Kendall 1970, 4.4)."""
    n = len(x)
    tx, ty = tie_sizes(x), tie_sizes(y)
    first = Fraction(n * (n - 1) * (2 * n + 5) - sum(t * (t - 1) * (2 * t + 5) for t in tx)
                     - sum(u * (u - 1) * (2 * u + 5) for u in ty), 18)
    second = Fraction(sum(t * (t - 1) * (t - 2) for t in tx) * sum(u * (u - 1) * (u - 2) for u in ty),
                      9 * n * (n - 1) * (n - 2))
    third = Fraction(sum(t * (t - 1) for t in tx) * sum(u * (u - 1) for u in ty), 2 * n * (n - 1))
    return first + second + third


def tie_corrected_z(x, y):
    variance = tie_corrected_variance(x, y)
    if variance == 0:
        return NAN
    return score(x, y) / math.sqrt(variance)


def permutations_by_inversions(n):
    """How many permutations of n values have 0, 1, ... inversions (the Mahonian numbers)."""
    counts = [1]
    for size in range(2, n + 1):
        grown = [0] * (len(counts) + size - 1)
        for inversions, count in enumerate(counts):
            for added in range(size):
                grown[inversions + added] += count
        counts = grown
    return counts


def exact_significance(x, y):
    """P(|S'| >= |S|) over the n! orderings, for a window without ties of fewer than 50 pairs; else NaN."""
    n = len(x)
    if n >= 50 or tie_sizes(x) or tie_sizes(y):
        return NAN
    pairs = n * (n - 1) // 2
    discordant = (pairs - score(x, y)) // 2
    fewer = min(discordant, pairs - discordant)
    counts = permutations_by_inversions(n)
    tail = Fraction(sum(counts[:fewer + 1]), math.factorial(n))
    return float(min(Fraction(1), 2 * tail))


def windows():
    """(label, x, y): no ties at sizes around the exact limit, ties, a constant series."""
    generator = random.Random(11)
    cases = []
    for n in (3, 4, 7, 12, 25, 49, 50, 60):
        x = [float(v) for v in generator.sample(range(1000), n)]
        y = [value + generator.gauss(0.0, 300.0) for value in x]
        cases.append(("%d pairs without ties" % n, x, y))
    for n in (6, 20, 48):
        x = [float(generator.randint(0, 4)) for _ in range(n)]
        y = [float(generator.randint(0, 6)) for _ in range(n)]
        cases.append(("%d pairs with ties" % n, x, y))
    cases.append(("perfect order", [1.0, 2.0, 3.0, 4.0, 5.0, 6.0], [2.0, 4.0, 6.0, 8.0, 10.0, 12.0]))
    cases.append(("S of zero", [1.0, 2.0, 3.0, 4.0], [1.0, 4.0, 3.0, 2.0]))
    cases.append(("a constant series", [3.0] * 8, [1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0]))
    return cases


class EngineStatistics(unittest.TestCase):
    def setUp(self):
        if not oracle.engine_has_kendall_statistics():
            self.skipTest(oracle.WITHOUT_KENDALL_STATISTICS)

    def assertClose(self, actual, expected, relative, what):
        if math.isnan(expected):
            self.assertTrue(math.isnan(actual), "%s: %r, expected NaN" % (what, actual))
        else:
            self.assertLessEqual(abs(actual - expected), relative * abs(expected) + 1e-300,
                                 "%s: %r, expected %r" % (what, actual, expected))

    def test_each_statistic_against_the_brute_force_one(self):
        for label, x, y in windows():
            z = tie_corrected_z(x, y)
            # The library's complementary error function is good to about
            # 1.2e-7 relative; the engine may use it.
            expected = [
                ("tie_corrected_z", z, 1e-12),
                ("tie_corrected_significance", math.erfc(abs(z) / math.sqrt(2.0)) if not math.isnan(z) else NAN, 1e-6),
                ("exact_significance", exact_significance(x, y), 1e-12),
            ]
            for output, value, relative in expected:
                with self.subTest(label, output=output):
                    self.assertClose(duostat.kendall(x, y, output=output), value, relative, output)
                    # By number and in the library's spelling as well.
                    number = duostat.OUTPUTS["kendall"][output]
                    camel = "".join(part.capitalize() for part in output.split("_"))
                    by_name = bits([duostat.kendall(x, y, output=output)])
                    self.assertEqual(bits([duostat.kendall(x, y, output=number)]), by_name)
                    self.assertEqual(bits([duostat.kendall(x, y, output=camel)]), by_name)

    def test_rolling_and_the_matrix_give_them_per_window(self):
        generator = random.Random(12)
        x = [float(generator.randint(0, 30)) for _ in range(80)]
        y = [value + generator.gauss(0.0, 8.0) for value in x]
        period = 15
        outputs = ["tie_corrected_z", "tie_corrected_significance", "exact_significance"]
        rolled = duostat.rolling(x, y, period, "kendall", outputs, rules="library")
        for output in outputs:
            for row in range(period - 1, len(x)):
                window = slice(row - period + 1, row + 1)
                with self.subTest(output=output, row=row):
                    alone = duostat.kendall(x[window], y[window], x_forward=False, y_forward=False, output=output)
                    self.assertClose(rolled[output][row], alone, 1e-12, output)
        matrix = duostat.corr([list(row) for row in zip(x, y)], "kendall", "tie_corrected_z", rules="library")
        self.assertClose(matrix[0][1], tie_corrected_z(x, y), 1e-12, "the matrix's tie_corrected_z")

    @unittest.skipIf(stats is None, "scipy is not installed")
    def test_as_scipy_gives_them(self):
        for label, x, y in windows():
            if label == "a constant series":
                continue
            with self.subTest(label):
                asymptotic = stats.kendalltau(x, y, method="asymptotic").pvalue
                self.assertClose(duostat.kendall(x, y, output="tie_corrected_significance"), asymptotic, 1e-6,
                                 "against scipy's asymptotic p")
                if not (tie_sizes(x) or tie_sizes(y)) and len(x) < 50:
                    exact = stats.kendalltau(x, y, method="exact").pvalue
                    self.assertClose(duostat.kendall(x, y, output="exact_significance"), exact, 1e-9,
                                     "against scipy's exact p")


if __name__ == "__main__":
    unittest.main()
