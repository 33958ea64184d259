"""Times one per-window call (duostat.pearson, kendall, spearman) on NumPy
arrays, against the engine's own time for such a window and scipy's tests.

    DUOSTAT_LIBRARY=build/native/bin/libduostat.so PYTHONPATH=python \\
        python3 python/bench/window_call.py [--sizes 16,256,4096] [--calls 20000]

(or with the module installed from the wheel). For each measure and size it
prints, per call, the best of a few rounds of:

- "call": ``duostat.<measure>(x, y)`` on two float64 arrays, the default
  output, missing-value policy and rules;
- "checked": the same window the checked way (every argument checked and
  converted, as a call on lists or read-only arrays goes);
- "ctypes": the engine's per-window function called through ctypes with
  its arguments made once, so the time of the window and of ctypes' call
  alone;
- "engine": the engine's time per window of a rolling run over the series
  repeated (one thread), the window without any call;
- "scipy": scipy.stats' pearsonr, kendalltau or spearmanr on the same
  arrays, when scipy is installed (its statistic and p-value at once).

It checks that the call and the checked way give the same bits.
"""

import argparse
import ctypes
import struct
import sys
import time

import numpy

import duostat
from duostat import _native

try:
    from scipy import stats as scipy_stats
except ImportError:
    scipy_stats = None

SCIPY = {"pearson": "pearsonr", "kendall": "kendalltau", "spearman": "spearmanr"}


def per_call(calls, rounds, run):
    """The best time of one call of run() over `rounds` rounds of `calls` calls, in microseconds."""
    best = float("inf")
    for _ in range(rounds):
        start = time.perf_counter()
        for _ in range(calls):
            run()
        best = min(best, (time.perf_counter() - start) / calls)
    return best * 1e6


def engine_per_window(measure, x, y, rounds):
    """The engine's time per window of len(x) pairs in a rolling run on one thread, in microseconds."""
    n = len(x)
    repeats = max(1, 200_000 // n)
    long_x, long_y = numpy.tile(x, repeats), numpy.tile(y, repeats)
    windows = len(long_x) - n + 1
    best = float("inf")
    for _ in range(rounds):
        start = time.perf_counter()
        duostat.rolling(long_x, long_y, n, measure, jobs=1)
        best = min(best, (time.perf_counter() - start) / windows)
    return best * 1e6


def ctypes_call(measure, x, y):
    """The engine's per-window function with its arguments made once: the call alone."""
    engine = _native.engine()
    table = engine.table
    plan = table.Plan(measure=table.measures[measure], missing=table.missing["propagate"],
                      rules=table.rules["statistic"])
    result, where = ctypes.c_double(), table.Where()
    arguments = (ctypes.byref(plan), 0, ctypes.byref(ctypes.c_double.from_buffer(x)), 1,
                 ctypes.byref(ctypes.c_double.from_buffer(y)), 1, ctypes.c_int64(len(x)), ctypes.c_int64(0),
                 ctypes.c_int64(-1), ctypes.byref(result), ctypes.byref(where))
    call = engine.window_unchecked
    return lambda: call(*arguments)


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--sizes", default="16,256,4096",
                        help="pairs per window, comma-separated (default 16,256,4096)")
    parser.add_argument("--calls", type=int, default=20_000, help="calls per round (default 20000)")
    parser.add_argument("--rounds", type=int, default=5, help="rounds, the best counted (default 5)")
    arguments = parser.parse_args(argv)

    generator = numpy.random.default_rng(29)
    print("per call, microseconds; best of %d rounds of %d calls" % (arguments.rounds, arguments.calls))
    print("%-9s %6s %9s %9s %9s %9s %9s" % ("measure", "n", "call", "checked", "ctypes", "engine", "scipy"))
    for n in (int(size) for size in arguments.sizes.split(",")):
        x = generator.normal(size=n)
        y = x + generator.normal(size=n)
        calls = max(100, arguments.calls * 16 // max(n, 16))
        for measure in ("pearson", "kendall", "spearman"):
            function = getattr(duostat, measure)
            checked = (lambda: duostat._checked_window(measure, x, y, None, 0, True, True, "coefficient",
                                                       "propagate", "statistic"))
            if struct.pack("<d", function(x, y)) != struct.pack("<d", checked()):
                print("%s: the call and the checked way differ" % measure, file=sys.stderr)
                return 1
            row = [per_call(calls, arguments.rounds, lambda: function(x, y)),
                   per_call(calls, arguments.rounds, checked),
                   per_call(calls, arguments.rounds, ctypes_call(measure, x, y)),
                   engine_per_window(measure, x, y, arguments.rounds)]
            if scipy_stats is not None:
                test = getattr(scipy_stats, SCIPY[measure])
                row.append(per_call(max(100, calls // 10), arguments.rounds, lambda: test(x, y)))
            print("%-9s %6d %s" % (measure, n, " ".join("%9.3f" % value for value in row)))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
