"""Times the Python package's rolling runs on series read from a file of
doubles (x then y), for each measure, and prints "measure seconds" lines:
the median over `runs` runs of the time of `times` calls, divided by
`times`. Given a wheel (.whl), its duostat.rolling, unpacked into a
temporary folder; given libduostat_engine.so, the engine call that
duostat.rolling makes (DuostatRolling through ctypes, NumPy arrays), alone.

Usage: rolling_python.py WHEEL-OR-LIBRARY SERIES-FILE PERIOD [RUNS [TIMES]]
"""
import ctypes
import os
import statistics
import sys
import tempfile
import time
import zipfile

import numpy

MEASURES = ["pearson", "kendall", "spearman"]
# The Python package of this source tree, for its declarations of the
# engine's calls and its structures built from the engine's table.
PACKAGE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "python")


def median_time(call, runs, repeats):
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        for _ in range(repeats):
            call()
        times.append((time.perf_counter() - start) / repeats)
    return statistics.median(times)


def time_wheel(wheel, x, y, period, runs, repeats):
    with tempfile.TemporaryDirectory() as folder:
        zipfile.ZipFile(wheel).extractall(folder)
        sys.path.insert(0, folder)
        import duostat

        for name in MEASURES:
            print(name, median_time(lambda: duostat.rolling(x, y, period, name), runs, repeats))


def time_engine(path, x, y, period, runs, repeats):
    sys.path.insert(0, PACKAGE)
    from duostat import _native

    engine = _native.Engine(ctypes.CDLL(path), path)
    table = engine.table
    count = x.size
    rolling = engine.Rolling
    pointer = ctypes.POINTER(ctypes.c_double)
    output = (ctypes.c_int32 * 1)(0)

    def call(plan):
        results = numpy.empty(count)
        status = rolling(ctypes.byref(plan), x.ctypes.data_as(pointer), y.ctypes.data_as(pointer), count, output, 1,
                         results.ctypes.data_as(pointer), None)
        if status != 0:
            raise SystemExit("DuostatRolling failed with status %d" % status)

    for name in MEASURES:
        plan = table.Plan(measure=table.measures[name], missing=table.missing["propagate"], period=period,
                          minPeriods=period)
        print(name, median_time(lambda: call(plan), runs, repeats))


def main():
    values = numpy.fromfile(sys.argv[2], dtype=numpy.float64)
    period = int(sys.argv[3])
    runs = int(sys.argv[4]) if len(sys.argv) > 4 else 5
    repeats = int(sys.argv[5]) if len(sys.argv) > 5 else 1
    count = values.size // 2
    x, y = values[:count].copy(), values[count:].copy()
    if sys.argv[1].endswith(".whl"):
        time_wheel(sys.argv[1], x, y, period, runs, repeats)
    else:
        time_engine(sys.argv[1], x, y, period, runs, repeats)


if __name__ == "__main__":
    main()
