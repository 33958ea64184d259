"""Times duostat.rolling against a Python loop of single calls, one per shift.

    DUOSTAT_LIBRARY=build/native/bin/libduostat.so PYTHONPATH=python \\
        python3 python/bench/rolling_speed.py [--positions 1000000] [--period 20]

(or with the module installed from the wheel). The series are random normal
pairs in array.array buffers, the fastest input of the single calls: each
call then takes the series without a copy, and what the loop costs beyond
the library is the interpreter's and ctypes' share of every call. Prints the
best of a few runs of rolling on every core and on one thread, the loop's
time, and the ratios; checks that both give the same bits.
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
    parser.add_argument("--positions", type=int, default=1_000_000, help="length of the series (default 1000000)")
    parser.add_argument("--period", type=int, default=20, help="window size (default 20)")
    parser.add_argument("--measure", default="pearson", choices=sorted(duostat.OUTPUTS))
    parser.add_argument("--output", default="coefficient")
    parser.add_argument("--repeats", type=int, default=3, help="runs of rolling, the best counted (default 3)")
    parser.add_argument("--loop-positions", type=int, default=None,
                        help="time the loop over this many shifts only and scale up (default: every shift)")
    arguments = parser.parse_args(argv)

    generator = random.Random(20)
    length = arguments.positions
    x = array.array("d", (generator.gauss(0.0, 1.0) for _ in range(length)))
    y = array.array("d", (generator.gauss(0.0, 1.0) for _ in range(length)))
    options = dict(measure=arguments.measure, output=arguments.output)

    every_core, result = best_of(arguments.repeats, lambda: duostat.rolling(x, y, arguments.period, **options))
    one_thread, _ = best_of(arguments.repeats, lambda: duostat.rolling(x, y, arguments.period, jobs=1, **options))

    function = getattr(duostat, arguments.measure)
    shifts = min(length, arguments.loop_positions or length)
    start = time.perf_counter()
    looped = [function(x, y, period=arguments.period, shift=shift, output=arguments.output) for shift in range(shifts)]
    loop = (time.perf_counter() - start) * length / max(shifts, 1)
    if array.array("d", looped).tobytes() != array.array("d", list(result[:shifts])).tobytes():
        print("rolling and the loop of single calls differ", file=sys.stderr)
        return 1

    cores = len(os.sched_getaffinity(0)) if hasattr(os, "sched_getaffinity") else os.cpu_count()
    scaled = "" if shifts == length else " (%d shifts timed, scaled)" % shifts
    print("%s %s, %d positions, period %d, %d cores, %s" % (arguments.measure, arguments.output, length,
                                                          arguments.period, cores, type(result).__name__))
    print("rolling, every core:   %9.4f s  %7.1f ns per position" % (every_core, every_core / length * 1e9))
    print("rolling, one thread:   %9.4f s  %7.1f ns per position" % (one_thread, one_thread / length * 1e9))
    print("loop of single calls:  %9.4f s  %7.1f ns per position%s" % (loop, loop / length * 1e9, scaled))
    print("loop / rolling: %.1fx on every core, %.1fx on one thread" % (loop / every_core, loop / one_thread))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
