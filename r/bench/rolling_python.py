"""Times the Python package's rolling runs on series read from a file of
doubles (x then y), for each measure, and prints "measure seconds" lines:
the median over `runs` runs of the time of `times` calls, divided by
`times`. Given a wheel (.whl), its duostat.rolling, unpacked into a
temporary folder; given libduostat_engine.so, the engine call that
duostat.rolling makes (DuostatRolling through ctypes, NumPy arrays), alone.

Usage: rolling_python.py WHEEL-OR-LIBRARY SERIES-FILE PERIOD [RUNS [TIMES]]
"""
import ctypes
import json
import statistics
import sys
import tempfile
import time
import zipfile

import numpy

MEASURES = ["pearson", "kendall", "spearman"]

CTYPES = {"int32": ctypes.c_int32, "int64": ctypes.c_int64, "pointer": ctypes.c_void_p}


def engine_table(library):
    """The engine's table (DuostatEngineTableJson) as a dict."""
    library.DuostatEngineTableJson.restype = ctypes.c_char_p
    return json.loads(library.DuostatEngineTableJson())


def plan_type(table):
    """DuostatPlan as a ctypes structure, laid out as the engine's table says."""
    layout = table["plan"]
    fields = sorted(layout["fields"], key=lambda field: field["offset"])
    plan = type("Plan", (ctypes.Structure,), {"_fields_": [(f["name"], CTYPES[f["type"]]) for f in fields]})
    for field in fields:
        if getattr(plan, field["name"]).offset != field["offset"]:
            raise SystemExit("DuostatPlan.%s is not at offset %d" % (field["name"], field["offset"]))
    if ctypes.sizeof(plan) != layout["size"]:
        raise SystemExit("DuostatPlan is not %d bytes" % layout["size"])
    return plan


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
    table = engine_table(library)
    Plan = plan_type(table)
    numbers = {measure["name"]: measure["number"] for measure in table["measures"]}
    missing = {policy["name"]: policy["number"] for policy in table["missing"]}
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

    for name in MEASURES:
        plan = Plan(measure=numbers[name], missing=missing["propagate"], period=period, minPeriods=period)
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
