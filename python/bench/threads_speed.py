"""Times duostat.rolling with the default threads against one thread, from
100 to 10 million points, so that no default run is slower than one thread.

    DUOSTAT_LIBRARY=build/native/bin/libduostat.so PYTHONPATH=python \\
        python3 python/bench/threads_speed.py [--period 20] [--largest 10000000]

(or with the module installed from the wheel). The series are random normal
pairs in array.array buffers. For each size and measure it prints the best
of a few runs with jobs=None (the engine's default: the processors this
process may run on, capped by DUOSTAT_THREADS) and with jobs=1, and their
ratio; a ratio above 1 is a default run slower than one thread.
"""

import argparse
import array
import random
import sys
import time

import duostat


def best_of(repeats, run):
    best = float("inf")
    for _ in range(repeats):
        start = time.perf_counter()
        run()
        best = min(best, time.perf_counter() - start)
    return best


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--period", type=int, default=20, help="window size (default 20)")
    parser.add_argument("--largest", type=int, default=10_000_000, help="the largest series (default 10000000)")
    parser.add_argument("--measures", default="pearson,kendall,spearman", help="comma-separated (default all three)")
    arguments = parser.parse_args(argv)
    generator = random.Random(7)
    xs = array.array("d", (generator.gauss(0.0, 1.0) for _ in range(arguments.largest)))
    ys = array.array("d", (x + generator.gauss(0.0, 1.0) for x in xs))
    print("%-9s %10s %12s %12s %7s" % ("measure", "points", "default ms", "1 thread ms", "ratio"))
    size = 100
    while size <= arguments.largest:
        x = xs[:size]
        y = ys[:size]
        repeats = max(3, min(200, 2_000_000 // (size * 10) + 3))
        for measure in arguments.measures.split(","):
            default = best_of(repeats, lambda: duostat.rolling(x, y, arguments.period, measure))
            single = best_of(repeats, lambda: duostat.rolling(x, y, arguments.period, measure, jobs=1))
            print("%-9s %10d %12.4f %12.4f %7.2f" % (measure, size, 1e3 * default, 1e3 * single, default / single))
        size *= 10
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
