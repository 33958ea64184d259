"""Pearson's running mode (mode="running") against exact rational arithmetic:
every window's coefficient within one ulp of (n Sxy - Sx Sy) / sqrt((n Sxx -
Sx^2)(n Syy - Sy^2)) of its doubles taken as exact fractions, on held-out
series with huge and tiny values, ties, a large offset, NaN and infinities,
and periods longer than the series; then against library mode, through
rolling() and rolling_corr(), and the refusals in the engine's words.

Runs like test_duostat.py, with or without NumPy.
"""

import math
import random
import unittest
from fractions import Fraction

import duostat

NAN = float("nan")
INF = float("inf")


def exact_sums(xs, ys):
    """N, A, B of the window as exact fractions."""
    n = len(xs)
    x = [Fraction(v) for v in xs]
    y = [Fraction(v) for v in ys]
    sx, sy = sum(x), sum(y)
    return (n * sum(a * b for a, b in zip(x, y)) - sx * sy, n * sum(a * a for a in x) - sx * sx,
            n * sum(b * b for b in y) - sy * sy)


def above_exact(t, sums):
    """Whether the double t lies above N / sqrt(A B) (exactly, by squares)."""
    num, a, b = sums
    t = Fraction(t)
    if (t > 0) != (num > 0) or t == 0 or num == 0:
        return t > 0 or (t == 0 and num < 0)
    return (t * t * a * b > num * num) == (t > 0)


def within_one_ulp(r, sums):
    """The exact coefficient lies strictly between r's two neighbours."""
    return (not above_exact(math.nextafter(r, -INF), sums)) and above_exact(math.nextafter(r, INF), sums)


def series(seed, length, kind):
    generator = random.Random(seed)
    if kind == "normal":
        return [generator.gauss(0.0, 1.0) for _ in range(length)]
    if kind == "huge":
        return [generator.gauss(0.0, 1.0) * 1e300 for _ in range(length)]
    if kind == "tiny":
        return [generator.gauss(0.0, 1.0) * 1e-310 for _ in range(length)]
    if kind == "spread":  # exponents across the whole range, window to window
        return [generator.gauss(0.0, 1.0) * 10.0 ** generator.randint(-300, 300) for _ in range(length)]
    if kind == "ties":
        return [float(generator.randint(0, 3)) for _ in range(length)]
    if kind == "offset":  # n Sxx - Sx^2 cancels all but a few digits
        return [1e12 + generator.randint(-50, 50) / 8 for _ in range(length)]
    if kind == "special":
        return [generator.choice([NAN, INF, -INF, 0.0]) if generator.random() < 0.06 else generator.gauss(0.0, 1.0)
                for _ in range(length)]
    raise ValueError(kind)


class ExactCoefficient(unittest.TestCase):
    def test_every_window_within_one_ulp_of_the_exact_value(self):
        cases = [("normal", "normal", 20), ("huge", "tiny", 9), ("spread", "normal", 12), ("ties", "normal", 15),
                 ("offset", "offset", 30), ("special", "normal", 10), ("normal", "spread", 400)]
        for seed, (kind_x, kind_y, period) in enumerate(cases):
            x = series(100 + seed, 300, kind_x)
            y = series(200 + seed, 300, kind_y)
            got = list(duostat.rolling(x, y, period, missing="omit", min_periods=2, mode="running"))
            checked = 0
            for i, r in enumerate(got):
                rows = [(a, b) for a, b in zip(x[max(0, i - period + 1):i + 1], y[max(0, i - period + 1):i + 1])
                        if a == a and b == b]
                where = (kind_x, kind_y, period, i)
                if len(rows) < 2 or any(math.isinf(a) or math.isinf(b) for a, b in rows):
                    # an infinity in the window: r is NaN, as library mode gives
                    self.assertTrue(math.isnan(r), where)
                    continue
                sums = exact_sums([a for a, _ in rows], [b for _, b in rows])
                if sums[1] == 0 or sums[2] == 0:
                    # no spread: NaN under statistic rules, 0 under library rules
                    self.assertTrue(math.isnan(r) or r == 0.0, where)
                    continue
                self.assertTrue(within_one_ulp(r, sums), where + (r,))
                checked += 1
            self.assertGreater(checked, 100, (kind_x, kind_y))

    def test_windows_of_more_than_46340_pairs(self):
        # Beyond 46,340 pairs N, A and B are formed a limb wider than the
        # narrowest sums (these series' exponents give those).
        x = series(3, 50_010, "ties")
        y = [a + b for a, b in zip(x, series(4, 50_010, "offset"))]
        got = list(duostat.rolling(x, y, 50_000, mode="running"))
        self.assertTrue(all(math.isnan(r) for r in got[:49_999]))
        for i in (49_999, 50_009):
            self.assertTrue(within_one_ulp(got[i], exact_sums(x[i - 49_999:i + 1], y[i - 49_999:i + 1])), i)

    def test_a_period_longer_than_the_series(self):
        x, y = series(1, 25, "normal"), series(2, 25, "huge")
        got = list(duostat.rolling(x, y, 1000, min_periods=3, mode="running"))
        self.assertTrue(all(math.isnan(r) for r in got[:2]))
        for i in range(2, 25):
            self.assertTrue(within_one_ulp(got[i], exact_sums(x[:i + 1], y[:i + 1])), i)


class AgainstLibraryMode(unittest.TestCase):
    def test_rolling_and_rolling_corr_agree_within_1e_12(self):
        x = series(5, 2000, "normal")
        y = [0.7 * a + b for a, b in zip(x, series(6, 2000, "normal"))]
        z = series(7, 2000, "special")
        for missing in ("propagate", "omit", "library"):
            for output in ("coefficient", "fisher_z", "significance"):
                running = list(duostat.rolling(x, z, 50, output=output, missing=missing, mode="running"))
                library = list(duostat.rolling(x, z, 50, output=output, missing=missing))
                self.assertEqual([math.isnan(v) for v in running], [math.isnan(v) for v in library])
                for a, b in zip(running, library):
                    if a == a:
                        self.assertLessEqual(abs(a - b), 1e-12 * max(1.0, abs(b)), (missing, output))
        rows = [[a, b, c] for a, b, c in zip(x, y, z)]
        running = duostat.rolling_corr(rows, 30, missing="omit", mode="running")
        library = duostat.rolling_corr(rows, 30, missing="omit")
        flat = [(a, b) for ra, rb in zip(running, library) for ca, cb in zip(ra, rb) for a, b in zip(ca, cb)]
        self.assertGreater(sum(1 for a, _ in flat if a == a), 5000)
        for a, b in flat:
            self.assertEqual(math.isnan(a), math.isnan(b))
            if a == a:
                self.assertLessEqual(abs(a - b), 1e-12)

    def test_refusals_in_the_engines_words(self):
        x, y = series(8, 30, "normal"), series(9, 30, "normal")
        for call in (lambda: duostat.rolling(x, y, 5, "kendall", mode="running"),
                     lambda: duostat.rolling_corr([[a, b] for a, b in zip(x, y)], 5, "spearman", mode="running")):
            with self.assertRaisesRegex(ValueError, "mode running is pearson's alone"):
                call()
        with self.assertRaisesRegex(ValueError, "unknown mode 'fast'; the modes are library, running"):
            duostat.rolling(x, y, 5, mode="fast")


if __name__ == "__main__":
    unittest.main()
