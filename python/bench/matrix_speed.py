"""Times duostat.corr and duostat.rolling_corr against pandas' DataFrame.corr
and frame.rolling(period).corr() on a frame of random columns.

    DUOSTAT_LIBRARY=build/native/bin/libduostat.so PYTHONPATH=python \\
        /usr/bin/python3 python/bench/matrix_speed.py [--rows 1000] [--columns 300]

Needs NumPy and pandas. For each method: duostat.corr on every core and on
one thread, pandas' df.corr(method=...) once (its Kendall is a loop over
pairs in Python and takes long: --skip-pandas-kendall leaves it out), the
ratio, and the largest difference between the two matrices. With
--rolling-rows, also rolling_corr (Pearson, --rolling-period) of a frame of
that many rows against pandas' rolling corr.
"""

import argparse
import os
import sys
import time

import duostat


def timed(run):
    start = time.perf_counter()
    result = run()
    return time.perf_counter() - start, result


def best_of(repeats, run):
    best = None
    for _ in range(repeats):
        elapsed, result = timed(run)
        best = elapsed if best is None else min(best, elapsed)
    return best, result


def main(argv):
    import numpy
    import pandas

    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--rows", type=int, default=1000)
    parser.add_argument("--columns", type=int, default=300)
    parser.add_argument("--methods", default="pearson,kendall,spearman")
    parser.add_argument("--repeats", type=int, default=3, help="runs of duostat, the best counted (default 3)")
    parser.add_argument("--skip-pandas-kendall", action="store_true")
    parser.add_argument("--rolling-rows", type=int, default=0, help="rows of the rolling_corr frame (default: none)")
    parser.add_argument("--rolling-period", type=int, default=30)
    arguments = parser.parse_args(argv)

    generator = numpy.random.default_rng(21)
    frame = pandas.DataFrame(generator.standard_normal((arguments.rows, arguments.columns)),
                             columns=["c%d" % c for c in range(arguments.columns)])
    cores = len(os.sched_getaffinity(0)) if hasattr(os, "sched_getaffinity") else os.cpu_count()
    print("corr of %d rows x %d columns, %d cores" % (arguments.rows, arguments.columns, cores))
    print("%-9s %12s %12s %12s %10s %10s" % ("method", "every core", "one thread", "pandas", "/ pandas", "max diff"))
    for method in arguments.methods.split(","):
        every, ours = best_of(arguments.repeats, lambda: duostat.corr(frame, method))
        one, _ = best_of(1, lambda: duostat.corr(frame, method, jobs=1))
        if method == "kendall" and arguments.skip_pandas_kendall:
            print("%-9s %10.4f s %10.4f s %12s" % (method, every, one, "skipped"))
            continue
        theirs_time, theirs = timed(lambda: frame.corr(method=method))
        difference = numpy.nanmax(numpy.abs(ours.to_numpy() - theirs.to_numpy()))
        print("%-9s %10.4f s %10.4f s %10.4f s %9.4fx %10.1e"
              % (method, every, one, theirs_time, every / theirs_time, difference))
    if arguments.rolling_rows:
        rows, period = arguments.rolling_rows, arguments.rolling_period
        part = frame.iloc[:rows]
        every, ours = best_of(arguments.repeats, lambda: duostat.rolling_corr(part, period))
        one, _ = best_of(1, lambda: duostat.rolling_corr(part, period, jobs=1))
        theirs_time, theirs = timed(lambda: part.rolling(period).corr())
        difference = numpy.nanmax(numpy.abs(ours.to_numpy() - theirs.to_numpy()))
        print("rolling_corr of %d rows x %d columns, period %d (Pearson): every core %.4f s, one thread %.4f s, "
              "pandas %.4f s, %.4fx pandas, max diff %.1e"
              % (rows, arguments.columns, period, every, one, theirs_time, every / theirs_time, difference))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
