"""Times the engine's rolling run as the Python package makes it: NumPy
arrays handed through ctypes to DuostatRolling in libduostat_engine.so (the
same engine work as duostat.rolling), on series read from a file of
doubles (x then y), for each measure; prints "measure seconds" lines, the
median of `runs` runs.

Usage: rolling_python.py LIBRARY SERIES-FILE PERIOD [RUNS]
"""
import ctypes
import statistics
import sys
import time

import numpy


class Spec(ctypes.Structure):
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


def main():
    library = ctypes.CDLL(sys.argv[1])
    values = numpy.fromfile(sys.argv[2], dtype=numpy.float64)
    period = int(sys.argv[3])
    runs = int(sys.argv[4]) if len(sys.argv) > 4 else 5
    count = values.size // 2
    x, y = values[:count].copy(), values[count:].copy()
    rolling = library.DuostatRolling
    pointer = ctypes.POINTER(ctypes.c_double)
    rolling.argtypes = [ctypes.POINTER(Spec), pointer, pointer, ctypes.c_int64, ctypes.POINTER(ctypes.c_int32),
                        ctypes.c_int32, pointer, ctypes.c_void_p]
    rolling.restype = ctypes.c_int32
    output = (ctypes.c_int32 * 1)(0)
    for number, name in enumerate(["pearson", "kendall", "spearman"]):
        spec = Spec(number, 0, period, period, 0, 0, None, None)
        times = []
        for _ in range(runs):
            start = time.perf_counter()
            results = numpy.empty(count)
            status = rolling(ctypes.byref(spec), x.ctypes.data_as(pointer), y.ctypes.data_as(pointer), count,
                             output, 1, results.ctypes.data_as(pointer), None)
            times.append(time.perf_counter() - start)
            if status != 0:
                raise SystemExit("DuostatRolling failed with status %d" % status)
        print(name, statistics.median(times))


if __name__ == "__main__":
    main()
