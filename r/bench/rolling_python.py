"""Times the Python package's rolling runs on series read from a file of
doubles (x then y), for each measure, and prints "measure seconds" lines:
the median over `runs` runs of the time of `times` calls, divided by
`times`. Given a wheel (.whl), its duostat.rolling, unpacked into a
temporary folder; given libduostat_engine.so, the engine call that
duostat.rolling makes (DuostatRolling through ctypes, NumPy arrays), alone.

Usage: rolling_python.py WHEEL-OR-LIBRARY SERIES-FILE PERIOD [RUNS [TIMES]]
"""
import ctypes
import statistics
import sys
import tempfile
import time
import zipfile

import numpy

MEASURES = ["pearson", "kendall", "spearman"]


class Plan(ctypes.Structure):
    _fields_ = [
        ("measure", ctypes.c_int32),
        ("missing", ctypes.c_int32),
        ("period", ctypes.c_int32),
        ("minPeriods", ctypes.c_int32),
        ("newestFirst", ctypes.c_int32),
        ("threads", ctypes.c_int32),
        ("progress", ctypes.c_void_p),
        ("progressContext", ctypes.c_void_p),
    ]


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
    library = ctypes.CDLL(path)
    count = x.size
    rolling = library.DuostatRolling
    pointer = ctypes.POINTER(ctypes.c_double)
    rolling.argtypes = [ctypes.POINTER(Plan), pointer, pointer, ctypes.c_int64, ctypes.POINTER(ctypes.c_int32),
                        ctypes.c_int32, pointer, ctypes.c_void_p]
    rolling.restype = ctypes.c_int32
    output = (ctypes.c_int32 * 1)(0)

    def call(plan):
        results = numpy.empty(count)
        status = rolling(ctypes.byref(plan), x.ctypes.data_as(pointer), y.ctypes.data_as(pointer), count, output, 1,
                         results.ctypes.data_as(pointer), None)
        if status != 0:
            raise SystemExit("DuostatRolling failed with status %d" % status)

    for number, name in enumerate(MEASURES):
        plan = Plan(number, 0, period, period, 0, 0, None, None)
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
