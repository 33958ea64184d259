"""Times duostat.rolling for each measure, on every core and on one thread,
and against a Python loop of single calls, one per position.

    DUOSTAT_LIBRARY=build/native/bin/libduostat.so PYTHONPATH=python \\
        python3 python/bench/rolling_speed.py [--positions 200000] [--period 500]

(or with the module installed from the wheel). The series are random normal
pairs in array.array buffers, which every call reads in place. Prints the
best of a few runs per measure, the output "all" beside the coefficient,
each measure's time over Pearson's at the same period, and, with
--loop-positions, the loop of per-window calls (the host's order, one call
per shift) scaled to every position, checking that both give the same bits.
"""

import argparse
import array
import os
import random
import sys
import time

import duostat


def best_of(repeats, run):
    times = []
    for _ in range(repeats):
        start = time.perf_counter()
        result = run()
        times.append(time.perf_counter() - start)
    return min(times), result


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--positions", type=int, default=200_000, help="length of the series (default 200000)")
    parser.add_argument("--period", type=int, default=500, help="window size (default 500)")
    parser.add_argument("--measures", default="pearson,kendall,spearman", help="comma-separated (default all three)")
    parser.add_argument("--repeats", type=int, default=3, help="runs of each, the best counted (default 3)")
    parser.add_argument("--loop-positions", type=int, default=0,
                        help="also time a loop of single calls over this many positions and scale up (default: no)")
    arguments = parser.parse_args(argv)

    generator = random.Random(20)
    length, period = arguments.positions, arguments.period
    x = array.array("d", (generator.gauss(0.0, 1.0) for _ in range(length)))
    y = array.array("d", (generator.gauss(0.0, 1.0) for _ in range(length)))
    cores = len(os.sched_getaffinity(0)) if hasattr(os, "sched_getaffinity") else os.cpu_count()
    print("%d positions, period %d, %d cores; best of %d" % (length, period, cores, arguments.repeats))
    print("%-9s %12s %12s %14s %12s" % ("measure", "every core", "one thread", "all, 1 thread", "/ Pearson"))
    pearson_one = None
    for measure in arguments.measures.split(","):
        every, result = best_of(arguments.repeats, lambda: duostat.rolling(x, y, period, measure))
        one, _ = best_of(arguments.repeats, lambda: duostat.rolling(x, y, period, measure, jobs=1))
        try:
            every_output, _ = best_of(arguments.repeats,
                                      lambda: duostat.rolling(x, y, period, measure, "all", jobs=1))
            every_output = "%12.4f s" % every_output
        except ValueError as error:  # an engine without every output of the measure
            every_output = "%14s" % "n/a"
            print("output all: %s" % error, file=sys.stderr)
        if measure == "pearson":
            pearson_one = one
        ratio = "%11.1fx" % (one / pearson_one) if pearson_one else "%12s" % "-"
        print("%-9s %10.4f s %10.4f s %s %s" % (measure, every, one, every_output, ratio))
        if arguments.loop_positions:
            shifts = min(length, arguments.loop_positions)
            function = getattr(duostat, measure)
            host = duostat.rolling(x, y, period, measure, newest_first=True)
            start = time.perf_counter()
            looped = [function(x, y, period=period, shift=shift) for shift in range(shifts)]
            loop = (time.perf_counter() - start) * length / shifts
            if array.array("d", looped).tobytes() != array.array("d", list(host[:shifts])).tobytes():
                print("rolling and the loop of single calls differ", file=sys.stderr)
                return 1
            print("%-9s loop of single calls %.4f s (%d shifts timed, scaled): %.1fx one thread"
                  % ("", loop, shifts, loop / one))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
