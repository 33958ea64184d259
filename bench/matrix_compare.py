#!/usr/bin/python3
"""The engine's correlation matrix beside pandas' DataFrame.corr and R's cor.

    matrix_compare.py [--rows N] [--columns K] [--library PATH] [--r-kendall-columns C] [--repeat R]

On one frame of normal values (1,000 rows and 300 columns by default) times,
in one run and side by side: DuostatMatrix through ctypes on
libduostat_engine.so with every core and with one thread, pandas'
df.corr(method=...) (Debian's python3-pandas) and R's cor(m, method=...),
for Pearson, Spearman and Kendall; prints each time (the best of --repeat
runs; pandas' and R's Kendall once), the ratios to the targets, the largest
difference between the engine's values and pandas', and the peak memory the
engine's call adds (measured in a fresh process: its peak resident set
during the call, reset through /proc/self/clear_refs just before it, minus
its resident set then, with the input and the output already in memory).

R's Kendall is O(n^2) per pair and takes many minutes on the whole frame:
it is timed on the first --r-kendall-columns columns (40 by default) and
scaled by the ratio of the pair counts, which the output says.

Run it under /usr/bin/python3 (numpy and pandas from Debian), after
`cmake --preset bench && cmake --build --preset bench`.
"""

import argparse
import ctypes
import os
import subprocess
import sys
import tempfile
import time

import numpy

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
# The Python package's declarations of the engine's calls, and its
# structures built from the engine's table.
sys.path.insert(0, os.path.join(ROOT, "python"))
from duostat import _native  # noqa: E402
DEFAULT_LIBRARY = os.path.join(ROOT, "build", "bench", "bin", "libduostat_engine.so")
# The targets: the engine's time at most this share of pandas' and of R's.
PANDAS_TARGET = {"pearson": 1.0, "spearman": 0.5, "kendall": 0.01}
R_TARGET = {"kendall": 0.001}
THREADS_TARGET = 0.5  # speed-up of every core over one, per min(cores, 8)


class Engine:
    def __init__(self, path):
        self.engine = _native.Engine(ctypes.CDLL(path), path)

    def matrix(self, frame, measure, threads=0, result=None):
        """The matrix of the columns of a Fortran-ordered 2-D array."""
        rows, k = frame.shape
        doubles = ctypes.POINTER(ctypes.c_double)
        columns = (doubles * k)(*[frame[:, c].ctypes.data_as(doubles) for c in range(k)])
        if result is None:
            result = numpy.empty((k, k))
        table = self.engine.table
        plan = table.Plan(measure=table.measures[measure], missing=table.missing["propagate"], minPeriods=1,
                          threads=threads)
        status = self.engine.Matrix(ctypes.byref(plan), table.outputs[measure]["coefficient"], columns, rows, k, None,
                                    result.ctypes.data_as(doubles), None)
        if status != 0:
            raise SystemExit(f"DuostatMatrix failed with status {status}")
        return result


def best_time(function, repeat):
    best = float("inf")
    for _ in range(repeat):
        start = time.perf_counter()
        function()
        best = min(best, time.perf_counter() - start)
    return best


R_SCRIPT = r"""
args <- commandArgs(trailingOnly = TRUE)
rows <- as.integer(args[2]); k <- as.integer(args[3]); kendallColumns <- as.integer(args[4])
m <- matrix(readBin(args[1], "double", rows * k), nrow = rows, ncol = k)
t <- function(expr) { start <- proc.time()[["elapsed"]]; force(expr); proc.time()[["elapsed"]] - start }
cat("pearson", t(cor(m, method = "pearson")), "\n")
cat("spearman", t(cor(m, method = "spearman")), "\n")
cat("kendall", t(cor(m[, 1:kendallColumns], method = "kendall")), "\n")
"""

MEMORY_PROBE = r"""
import sys
import numpy
sys.path.insert(0, sys.argv[1])
import matrix_compare as mc
rows, k, measure = int(sys.argv[3]), int(sys.argv[4]), sys.argv[5]
engine = mc.Engine(sys.argv[2])
frame = numpy.asfortranarray(numpy.random.default_rng(1).standard_normal((rows, k)))
result = numpy.full((k, k), 0.5)  # its pages in memory before the call

def status(field):
    with open("/proc/self/status") as f:
        return next(int(line.split()[1]) * 1024 for line in f if line.startswith(field + ":"))

with open("/proc/self/clear_refs", "w") as f:
    f.write("5")  # the peak resident set starts again from the current one
before = status("VmRSS")
engine.matrix(frame, measure, 0, result)
print(before, status("VmHWM"), frame.nbytes, result.nbytes)
"""


def peak_memory(library, rows, k, measure):
    """(resident before, peak during, input bytes, output bytes) of one call in a fresh process."""
    out = subprocess.run([sys.executable, "-c", MEMORY_PROBE, os.path.dirname(os.path.abspath(__file__)), library,
                          str(rows), str(k), measure], check=True, capture_output=True, text=True).stdout
    before, peak, input_bytes, output_bytes = (int(v) for v in out.split())
    return before, peak, input_bytes, output_bytes


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--rows", type=int, default=1000)
    parser.add_argument("--columns", type=int, default=300)
    parser.add_argument("--library", default=DEFAULT_LIBRARY)
    parser.add_argument("--r-kendall-columns", type=int, default=40)
    parser.add_argument("--repeat", type=int, default=5)
    args = parser.parse_args()
    import pandas  # imported here so that the memory probe does without it

    engine = Engine(args.library)
    rows, k = args.rows, args.columns
    frame = numpy.asfortranarray(numpy.random.default_rng(20240101).standard_normal((rows, k)))
    df = pandas.DataFrame(frame, columns=[f"c{i}" for i in range(k)])
    cores = os.cpu_count() or 1
    print(f"{rows} rows x {k} columns ({k * (k - 1) // 2} pairs), {cores} cores, pandas {pandas.__version__}")

    with tempfile.TemporaryDirectory() as folder:
        data = os.path.join(folder, "frame.bin")
        frame.T.ravel().tofile(data)  # column after column, as R's matrix() reads it
        script = os.path.join(folder, "cor.R")
        with open(script, "w") as f:
            f.write(R_SCRIPT)
        r_out = subprocess.run(["Rscript", script, data, str(rows), str(k), str(args.r_kendall_columns)],
                               check=True, capture_output=True, text=True).stdout
    r_times = {line.split()[0]: float(line.split()[1]) for line in r_out.strip().splitlines()}
    kendall_subset = args.r_kendall_columns
    r_scale = (k * (k - 1)) / (kendall_subset * (kendall_subset - 1))
    r_times["kendall"] *= r_scale

    print(f"{'measure':9} {'engine':>10} {'1 thread':>10} {'speed-up':>9} {'pandas':>10} {'R':>10} "
          f"{'/pandas':>9} {'/R':>9} {'max |diff|':>11}")
    failures = []
    for measure in ("pearson", "spearman", "kendall"):
        result = numpy.empty((k, k))
        engine_all = best_time(lambda: engine.matrix(frame, measure, 0, result), args.repeat)
        engine_one = best_time(lambda: engine.matrix(frame, measure, 1, result), max(1, args.repeat // 2))
        pandas_repeat = 1 if measure == "kendall" else args.repeat
        expected = None

        def run_pandas():
            nonlocal expected
            expected = df.corr(method=measure).to_numpy()

        pandas_time = best_time(run_pandas, pandas_repeat)
        difference = float(numpy.nanmax(numpy.abs(result - expected)))
        speed_up = engine_one / engine_all
        to_pandas = engine_all / pandas_time
        to_r = engine_all / r_times[measure]
        print(f"{measure:9} {engine_all:10.4f} {engine_one:10.4f} {speed_up:8.1f}x {pandas_time:10.3f} "
              f"{r_times[measure]:10.2f} {to_pandas:9.5f} {to_r:9.6f} {difference:11.2e}")
        if to_pandas > PANDAS_TARGET[measure]:
            failures.append(f"{measure}: {to_pandas:.4f} of pandas' time, target {PANDAS_TARGET[measure]}")
        if measure in R_TARGET and to_r > R_TARGET[measure]:
            failures.append(f"{measure}: {to_r:.6f} of R's time, target {R_TARGET[measure]}")
        if speed_up < THREADS_TARGET * min(cores, 8):
            failures.append(f"{measure}: {speed_up:.1f}x on {cores} cores, target "
                            f"{THREADS_TARGET * min(cores, 8):.1f}x")
    print(f"(R's Kendall timed on the first {kendall_subset} columns, scaled by {r_scale:.1f}, the ratio of "
          f"the pair counts; engine and pandas: best of {args.repeat} runs, pandas' Kendall one run)")

    for measure in ("pearson", "spearman", "kendall"):
        before, peak, input_bytes, output_bytes = peak_memory(args.library, rows, k, measure)
        added = max(0, peak - before)
        print(f"memory {measure}: peak {peak / 2**20:.1f} MiB, {added / 2**20:.2f} MiB above the "
              f"{before / 2**20:.1f} MiB before the call; input {input_bytes / 2**20:.2f} MiB, output "
              f"{output_bytes / 2**20:.2f} MiB")
        if added > input_bytes:
            failures.append(f"memory {measure}: the call added {added} bytes, more than the input's {input_bytes}")
    for failure in failures:
        print("NOT MET " + failure)
    print("every target met" if not failures else f"{len(failures)} targets not met")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
