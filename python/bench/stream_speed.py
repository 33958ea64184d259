"""The time of one push through Python, against the per-window function on
the same window (what a caller without a stream does at every row) and
against the engine's own push (duostat_stream_bench's StreamPush).

    python3 python/bench/stream_speed.py [--rows N] [--repeats K]

For each measure at periods 20, 500 and 10,000, one output (the
coefficient), the default policy (omit) and series without missing values:
the best over K runs of N pushes (per push), and of N // 10 calls (N // 100
at period 10,000) of duostat.<measure>(x, y, period=..., shift=...) on the
window of the row, the series doubles read in place.
"""

import argparse
import array
import os
import random
import time

import duostat

PERIODS = (20, 500, 10000)
MEASURES = ("pearson", "kendall", "spearman")


def best_per_call(calls, runs, count):
    best = float("inf")
    for _ in range(runs):
        start = time.perf_counter()
        calls()
        best = min(best, (time.perf_counter() - start) / count)
    return best


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rows", type=int, default=50000)
    parser.add_argument("--repeats", type=int, default=5)
    arguments = parser.parse_args()
    generator = random.Random(30)
    total = arguments.rows + max(PERIODS)
    xs = [round(generator.gauss(0.0, 1.0), 2) for _ in range(total)]
    ys = [round(x + generator.gauss(0.0, 1.0), 2) for x in xs]
    print("load average %.1f, %d pushes, best of %d" % (os.getloadavg()[0], arguments.rows, arguments.repeats))
    print("%-9s %7s %14s %18s" % ("measure", "period", "push (us)", "per window (us)"))
    for measure in MEASURES:
        window_function = getattr(duostat, measure)
        for period in PERIODS:
            stream = duostat.Stream(period, measure=measure)
            stream.extend(xs[:period], ys[:period])
            state = stream.snapshot()
            rows = range(period, period + arguments.rows)

            def pushes():
                nonlocal stream
                stream = duostat.Stream.from_snapshot(state)
                push = stream.push
                for i in rows:
                    push(xs[i], ys[i])

            push_time = best_per_call(pushes, arguments.repeats, arguments.rows)
            windows = max(arguments.rows // (10 if period < 10000 else 100), 10)
            # The window of row i, newest first: shift counts from the end.
            x_back, y_back = array.array("d", xs[::-1]), array.array("d", ys[::-1])
            starts = [total - 1 - i for i in range(period, period + windows)]

            def per_window():
                for shift in starts:
                    window_function(x_back, y_back, period=period, shift=shift)

            window_time = best_per_call(per_window, arguments.repeats, windows)
            print("%-9s %7d %14.2f %18.2f" % (measure, period, push_time * 1e6, window_time * 1e6))


if __name__ == "__main__":
    main()
