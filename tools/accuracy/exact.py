"""Exact values of every output of the three measures for one window.

Each statistic is the one the library defines (see docs/accuracy.md), evaluated
on the window's doubles taken as exact binary rationals: sums, deviations,
pair counts, midranks and tie sums are exact integers or fractions, and only
the final square roots, logarithms, the regularised incomplete beta function
and the complementary error function are evaluated, by mpmath at PRECISION
decimal digits. TINY is the double 1e-20 exactly, as the library adds it.

Kendall's tie-corrected statistics (the engine's, not the library's) take
S and the tie runs as exact integers and the variance as an exact fraction;
the exact permutation probability is an exact fraction from the
distribution of inversions (Mahonian numbers) in Python's integers.

An output whose exact value does not exist (a 0/0, as in Kendall's tau of a
window whose x values are all equal; the exact probability of a window with
ties or of 50 pairs or more) is None.
"""

from fractions import Fraction
import functools
import math

import mpmath
import numpy

PRECISION = 100  # decimal digits for mpmath
mpmath.mp.dps = PRECISION

TINY = Fraction(1e-20)  # the double nearest 1e-20, exactly


def _mpf(q):
    """A Fraction (or int) as an mpf rounded once at PRECISION digits."""
    q = Fraction(q)
    return mpmath.mpf(q.numerator) / q.denominator


def _scaled_integers(values):
    """The doubles as integers times one common power of two, exactly."""
    parts = [math.frexp(v) for v in values]  # v = m * 2**e, 0.5 <= |m| < 1
    exponents = [e - 53 for m, e in parts if m != 0.0]
    base = min(exponents) if exponents else 0
    integers = []
    for m, e in parts:
        mantissa = int(m * 2**53)  # exact: m has at most 53 significant bits
        integers.append(mantissa << (e - 53 - base) if m != 0.0 else 0)
    return integers, base


def fisher(c):
    """0.5 * ln(((c + 1) + TINY) / ((1 - c) + TINY)) for an exact c (mpf)."""
    # ln(N / D) as ln(1 + (N - D) / D) with N - D = 2c, so that a c near 0
    # keeps its digits
    return 0.5 * mpmath.log1p(2 * c / ((1 - c) + _mpf(TINY)))


def student_probability(df, u):
    """I_u(df / 2, 1 / 2): the two-sided Student-t probability."""
    if u >= 1:
        return mpmath.mpf(1)
    return mpmath.betainc(mpmath.mpf(df) / 2, mpmath.mpf(1) / 2, 0, u, regularized=True)


def pearson(x, y):
    """Coefficient, FisherZ and Significance of Pearson's r."""
    n = len(x)
    xi, ex = _scaled_integers(x)
    yi, ey = _scaled_integers(y)
    sx, sy = sum(xi), sum(yi)
    # n * (sum of squared deviations), exactly, in units of 2**(2 e)
    nxx = n * sum(v * v for v in xi) - sx * sx
    nyy = n * sum(v * v for v in yi) - sy * sy
    nxy = n * sum(a * b for a, b in zip(xi, yi)) - sx * sy
    sxx = mpmath.ldexp(_mpf(Fraction(nxx, n)), 2 * ex)
    syy = mpmath.ldexp(_mpf(Fraction(nyy, n)), 2 * ey)
    sxy = mpmath.ldexp(_mpf(Fraction(nxy, n)), ex + ey)
    tiny = _mpf(TINY)
    r = sxy / (mpmath.sqrt(sxx * syy) + tiny)
    df = n - 2
    ab = ((1 + r) + tiny) * ((1 - r) + tiny)
    u = ab / (ab + r * r)  # df / (df + t^2) with t^2 = df r^2 / (A B)
    return {
        "Coefficient": r,
        "FisherZ": fisher(r),
        "Significance": student_probability(df, u),
    }


def pearson_running(x, y):
    """Pearson's running mode (the engine's): r = (n Sxy - Sx Sy) / sqrt((n Sxx - Sx^2)(n Syy - Sy^2))
    of the exact sums, without TINY, and FisherZ and Significance by the
    library's formulas from that r. None without spread (the 0/0)."""
    n = len(x)
    xi, _ = _scaled_integers(x)
    yi, _ = _scaled_integers(y)
    sx, sy = sum(xi), sum(yi)
    # the units 2**ex and 2**ey cancel in the quotient
    nxx = n * sum(v * v for v in xi) - sx * sx
    nyy = n * sum(v * v for v in yi) - sy * sy
    nxy = n * sum(a * b for a, b in zip(xi, yi)) - sx * sy
    if nxx == 0 or nyy == 0:
        return {"Coefficient": None, "FisherZ": None, "Significance": None}
    r = _mpf(nxy) / mpmath.sqrt(_mpf(nxx) * _mpf(nyy))
    tiny = _mpf(TINY)
    ab = ((1 + r) + tiny) * ((1 - r) + tiny)
    return {
        "Coefficient": r,
        "FisherZ": fisher(r),
        "Significance": student_probability(n - 2, ab / (ab + r * r)),
    }


def _kendall_counts(x, y):
    """(concordance, xUntied, yUntied) over all pairs, exactly."""
    x = numpy.asarray(x, dtype=float)
    y = numpy.asarray(y, dtype=float)
    upper = numpy.triu_indices(len(x), 1)
    # The sign of a difference of two finite doubles is exact.
    sx = numpy.sign(x[:, None] - x[None, :])[upper].astype(numpy.int64)
    sy = numpy.sign(y[:, None] - y[None, :])[upper].astype(numpy.int64)
    return int((sx * sy).sum()), int(numpy.count_nonzero(sx)), int(numpy.count_nonzero(sy))


EXACT_PROBABILITY_MAX_N = 49


def _tie_runs(values):
    """The sizes t >= 2 of the runs of equal values."""
    counts = {}
    for v in values:
        counts[v] = counts.get(v, 0) + 1  # -0.0 and 0.0 are one key
    return [t for t in counts.values() if t > 1]


@functools.lru_cache(maxsize=None)
def inversion_counts(n):
    """How many permutations of n values have k inversions, k = 0 .. n(n-1)/2."""
    counts = [1]
    for m in range(2, n + 1):
        previous = counts
        counts = [0] * (m * (m - 1) // 2 + 1)
        running = 0  # sum of previous[k - m + 1 .. k]
        for k in range(len(counts)):
            if k < len(previous):
                running += previous[k]
            if k - m >= 0:
                running -= previous[k - m]
            counts[k] = running
    return tuple(counts)


def exact_kendall_probability(n, s):
    """R's two-sided exact probability of S = s for n pairs without ties."""
    pairs = n * (n - 1) // 2
    t = (s + pairs) // 2
    counts = inversion_counts(n)
    tail = sum(counts[: min(t, pairs - t) + 1])
    return min(Fraction(1), Fraction(2 * tail, math.factorial(n)))


def kendall_statistics(x, y, s):
    """The engine's TieCorrectedZ, TieCorrectedSignificance and ExactSignificance."""
    n = len(x)
    tx, ty = _tie_runs(x), _tie_runs(y)
    v0 = n * (n - 1) * (2 * n + 5)
    vt = sum(t * (t - 1) * (2 * t + 5) for t in tx)
    vu = sum(t * (t - 1) * (2 * t + 5) for t in ty)
    v1 = sum(t * (t - 1) for t in tx) * sum(t * (t - 1) for t in ty)
    v2 = sum(t * (t - 1) * (t - 2) for t in tx) * sum(t * (t - 1) * (t - 2) for t in ty)
    variance = Fraction(v0 - vt - vu, 18) + Fraction(v1, 2 * n * (n - 1))
    if v2:
        variance += Fraction(v2, 9 * n * (n - 1) * (n - 2))
    result = {"TieCorrectedZ": None, "TieCorrectedSignificance": None, "ExactSignificance": None}
    if variance > 0:
        z = s / mpmath.sqrt(_mpf(variance))
        result["TieCorrectedZ"] = z
        result["TieCorrectedSignificance"] = mpmath.erfc(abs(z) / mpmath.sqrt(2))
    if n <= EXACT_PROBABILITY_MAX_N and not tx and not ty:
        result["ExactSignificance"] = _mpf(exact_kendall_probability(n, s))
    return result


def kendall(x, y):
    """Coefficient, FisherZ, Significance and NormalScore of tau-b, and the
    engine's tie-corrected statistics."""
    n = len(x)
    c, xu, yu = _kendall_counts(x, y)
    statistics = kendall_statistics(x, y, c)
    if xu == 0 or yu == 0:
        return {"Coefficient": None, "FisherZ": None, "Significance": None, "NormalScore": None, **statistics}
    tau = c / mpmath.sqrt(mpmath.mpf(xu) * yu)
    v = Fraction(4 * n + 10, 9 * n * (n - 1))
    z = tau / mpmath.sqrt(_mpf(v))
    return {
        "Coefficient": tau,
        "FisherZ": fisher(tau),
        "Significance": mpmath.erfc(abs(z) / mpmath.sqrt(2)),
        "NormalScore": z,
        **statistics,
    }


def _doubled_midranks(values):
    """2 * midrank of each value (an integer) and the tie sum of t^3 - t."""
    order = sorted(range(len(values)), key=lambda k: values[k])
    ranks = [0] * len(values)
    tie_sum = 0
    start = 0
    while start < len(order):
        end = start
        while end + 1 < len(order) and values[order[end + 1]] == values[order[start]]:
            end += 1
        for p in range(start, end + 1):
            ranks[order[p]] = (start + 1) + (end + 1)
        t = end - start + 1
        tie_sum += t * t * t - t
        start = end + 1
    return ranks, tie_sum


def spearman(x, y):
    """All six outputs of Spearman's rs with the tie correction."""
    n = len(x)
    rx, tx = _doubled_midranks(x)
    ry, ty = _doubled_midranks(y)
    d = Fraction(sum((a - b) * (a - b) for a, b in zip(rx, ry)), 4)
    c = n * n * n - n
    t = Fraction(tx + ty, 12)
    e = Fraction(c, 6) - t
    f = (1 - Fraction(tx, c)) * (1 - Fraction(ty, c))
    numerator = 1 - Fraction(6, c) * (d + t)
    if f == 0:
        rs = mpmath.mpf(0)
        rs_squared = Fraction(0)
    else:
        rs = _mpf(numerator) / mpmath.sqrt(_mpf(f))
        rs_squared = numerator * numerator / f
    v = Fraction((n - 1) * n * n * (n + 1) * (n + 1), 36) * f
    z = None if v == 0 else _mpf(d - e) / mpmath.sqrt(_mpf(v))
    if rs == 0:
        fisher_z = mpmath.mpf(0)
    else:
        fisher_z = fisher(rs)
    one_minus_rs_squared = 1 - rs_squared  # (1 + rs)(1 - rs), exactly
    if one_minus_rs_squared > 0:
        # t^2 = df rs^2 / f, so df / (t^2 + df) = f = 1 - rs^2
        significance = student_probability(n - 2, _mpf(one_minus_rs_squared))
    else:
        significance = mpmath.mpf(0)
    return {
        "Coefficient": rs,
        "FisherZ": fisher_z,
        "Significance": significance,
        "SquaredRankDiffSum": _mpf(d),
        "ExpectedSquaredRankDiffSum": _mpf(e),
        "SquaredRankDiffZ": z,
    }


MEASURES = {"Pearson": pearson, "Kendall": kendall, "Spearman": spearman, "PearsonRunning": pearson_running}

OUTPUTS = {
    "Pearson": ["Coefficient", "FisherZ", "Significance"],
    "PearsonRunning": ["Coefficient", "FisherZ", "Significance"],
    "Kendall": ["Coefficient", "FisherZ", "Significance", "NormalScore", "TieCorrectedZ", "TieCorrectedSignificance",
                "ExactSignificance"],
    "Spearman": [
        "Coefficient",
        "FisherZ",
        "Significance",
        "SquaredRankDiffSum",
        "ExpectedSquaredRankDiffSum",
        "SquaredRankDiffZ",
    ],
}

# The range of n over which an output exists: every window from 6 to 1,000
# pairs but for the exact probability.
N_RANGES = {"ExactSignificance": (6, EXACT_PROBABILITY_MAX_N)}


def n_range(output):
    return N_RANGES.get(output, (6, 1000))
