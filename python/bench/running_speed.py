"""Pearson's rolling coefficient in duostat's running mode beside library
mode and pandas' rolling().corr(), on one thread, and the error of each
against the exact value.

    DUOSTAT_LIBRARY=build/native/bin/libduostat.so PYTHONPATH=python \\
        /usr/bin/python3 python/bench/running_speed.py [--points 200000] [--periods 20,500,10000]

Needs NumPy and pandas. The series are normal pairs with correlation 0.5,
as drawn ("normal") and shifted by 1e6 ("offset", where sums in floating
point cancel all but a few digits). Times are the best of --rounds rounds,
the three contenders interleaved in each round. The error columns are the
largest |r - exact| over --checked windows spread over the series (the
exact r from the window's doubles as fractions), and for the running mode
also the largest error in units in the last place of the exact value.
"""

import argparse
import math
import os
import sys
import time
from fractions import Fraction

import numpy
import pandas

import duostat


def exact_r(x, y):
    n = len(x)
    xs = [Fraction(v) for v in x]
    ys = [Fraction(v) for v in y]
    sx, sy = sum(xs), sum(ys)
    num = n * sum(a * b for a, b in zip(xs, ys)) - sx * sy
    a = n * sum(v * v for v in xs) - sx * sx
    b = n * sum(v * v for v in ys) - sy * sy
    # N / sqrt(AB) to far more than a double's digits: the square root of
    # N^2 / (AB) scaled by 2^240 in integers.
    q = num * num / (a * b)
    root = math.isqrt(q.numerator * 2**240 // q.denominator)
    return math.copysign(root / 2**120, num)


def ulps(value, exact):
    return abs(value - exact) / math.ulp(exact) if exact != 0 else (0.0 if value == 0 else math.inf)


def timed(rounds, contenders):
    best = [math.inf] * len(contenders)
    results = [None] * len(contenders)
    for _ in range(rounds):
        for k, run in enumerate(contenders):
            start = time.perf_counter()
            results[k] = run()
            best[k] = min(best[k], time.perf_counter() - start)
    return best, results


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--points", type=int, default=200_000)
    parser.add_argument("--periods", default="20,500,10000")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--checked", type=int, default=40, help="windows checked against the exact value per run")
    arguments = parser.parse_args(argv)
    generator = numpy.random.default_rng(7)
    x = generator.standard_normal(arguments.points)
    y = 0.5 * x + math.sqrt(0.75) * generator.standard_normal(arguments.points)
    cores = len(os.sched_getaffinity(0)) if hasattr(os, "sched_getaffinity") else os.cpu_count()
    print("%d points, one thread (%d cores), best of %d interleaved rounds; pandas %s, numpy %s"
          % (arguments.points, cores, arguments.rounds, pandas.__version__, numpy.__version__))
    print("%-7s %6s %10s %10s %10s %8s %12s %12s %12s %6s" % (
        "data", "period", "running", "library", "pandas", "pandas/", "running err", "library err", "pandas err",
        "ulps"))
    for data, shift in (("normal", 0.0), ("offset", 1e6)):
        xs, ys = x + shift, y + shift
        sx, sy = pandas.Series(xs), pandas.Series(ys)
        for period in (int(p) for p in arguments.periods.split(",")):
            (running_time, library_time, pandas_time), (running, library, peer) = timed(arguments.rounds, [
                lambda: duostat.rolling(xs, ys, period, mode="running", jobs=1),
                lambda: duostat.rolling(xs, ys, period, jobs=1),
                lambda: sx.rolling(period).corr(sy).to_numpy(),
            ])
            errors = [0.0, 0.0, 0.0]
            worst_ulps = 0.0
            positions = numpy.linspace(period - 1, arguments.points - 1, arguments.checked).astype(int)
            for i in positions:
                exact = exact_r(xs[i - period + 1:i + 1], ys[i - period + 1:i + 1])
                for k, values in enumerate((running, library, peer)):
                    errors[k] = max(errors[k], abs(values[i] - exact))
                worst_ulps = max(worst_ulps, ulps(running[i], exact))
            print("%-7s %6d %8.1f ms %8.1f ms %8.1f ms %8.2f %12.2g %12.2g %12.2g %6.2f" % (
                data, period, 1e3 * running_time, 1e3 * library_time, 1e3 * pandas_time, pandas_time / running_time,
                errors[0], errors[1], errors[2], worst_ulps))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
