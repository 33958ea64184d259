"""Seeded windows of the kinds the accuracy claims cover.

Window i of seed s is drawn from its own generator (seeded by (s, i)), so a
window can be rebuilt from its two numbers alone, and samples of different
seeds share nothing.

Every window holds n pairs of a standard bivariate normal with correlation
rho, y = rho x + sqrt(1 - rho^2) e, with n log-uniform from 6 to 1,000 and
rho spread over the whole range: uniform on [-1, 1], within 1e-1 to 1e-16.5
of +-1, exactly +-1 (y = +-x), near 0 and exactly 0; and one window in ten
has y made orthogonal to x and then given back a correlation of 1e-1 to
1e-12, so that sample coefficients near 0 are as common as any. The pairs are then
kept as they are or rounded to one decimal or to integers (so that ties
occur), and multiplied by 1, 1e100 or 1e-100.
"""

import math

import numpy

N_MIN = 6
N_MAX = 1000

BASES = ("normal", "rounded1", "rounded0")
SCALES = (("", 1.0), ("x1e100", 1e100), ("x1e-100", 1e-100))


def _rho(rng):
    choice = rng.random()
    sign = 1.0 if rng.random() < 0.5 else -1.0
    if choice < 0.40:
        return rng.uniform(-1.0, 1.0)
    if choice < 0.65:
        return sign * (1.0 - 10.0 ** -rng.uniform(1.0, 16.5))
    if choice < 0.70:
        return sign
    if choice < 0.90:
        return sign * 10.0 ** -rng.uniform(1.0, 6.0)
    return 0.0


def window(seed, index):
    """(kind, rho, x, y) of window `index` of sample `seed`."""
    rng = numpy.random.default_rng([seed, index])
    n = int(round(math.exp(rng.uniform(math.log(N_MIN - 0.5), math.log(N_MAX + 0.5)))))
    n = min(max(n, N_MIN), N_MAX)
    rho = _rho(rng)
    x = rng.standard_normal(n)
    e = rng.standard_normal(n)
    if rng.random() < 0.1:
        rho = (1.0 if rng.random() < 0.5 else -1.0) * 10.0 ** -rng.uniform(1.0, 12.0)
        xc, ec = x - x.mean(), e - e.mean()
        residual = ec - (ec @ xc) / (xc @ xc) * xc
        y = residual + rho * math.sqrt((residual @ residual) / (xc @ xc)) * xc
    else:
        y = rho * x + math.sqrt(max(0.0, 1.0 - rho * rho)) * e
    base = BASES[rng.integers(len(BASES))]
    if base == "rounded1":
        x, y = numpy.round(x, 1), numpy.round(y, 1)
    elif base == "rounded0":
        x, y = numpy.round(x), numpy.round(y)
    label, scale = SCALES[rng.integers(len(SCALES))]
    x, y = x * scale, y * scale
    kind = base + (" " + label if label else "")
    return kind, rho, [float(v) for v in x], [float(v) for v in y]
