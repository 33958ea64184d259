#!/usr/bin/env python3
"""The program's default number of threads is the engine's count.

    check_threads.py WORK -- PROGRAM...

A rolling run long enough to watch, with the default --jobs, on one
processor (taskset -c 0) and capped at one thread (DUOSTAT_THREADS=1), never
has more than one thread: neither the engine nor the formatting of the CSV
starts any. With --jobs 3 the same run is seen with more (so that the
watching can see threads at all). Linux only: threads are counted in
/proc/PID/task.
"""
import os
import subprocess
import sys
import time


def long_series(path, rows):
    with open(path, "w") as f:
        f.write("x,y\n")
        f.write("".join(f"{(i * 7919) % 1009 * 0.25},{(i * 104729) % 997 * 0.5 + i % 7}\n" for i in range(rows)))


def most_threads(command, env):
    """The most threads the run was seen with, sampled every millisecond."""
    process = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    most = 0
    while process.poll() is None:
        try:
            most = max(most, len(os.listdir(f"/proc/{process.pid}/task")))
        except OSError:
            pass
        time.sleep(0.001)
    error = process.stderr.read().decode(errors="replace")
    if process.returncode != 0:
        print(f"FAIL {' '.join(command)}: exit status {process.returncode}: {error}")
        sys.exit(1)
    return most


if __name__ == "__main__":
    split = sys.argv.index("--")
    work, program = os.path.abspath(sys.argv[1]), sys.argv[split + 1:]
    data = os.path.join(work, "threads.csv")
    out = os.path.join(work, "threads_out.csv")
    long_series(data, 400_000)
    run = ["--rolling", "--period", "20", "--measure", "all", "--output", "all", "-o", out, data]
    plain = {k: v for k, v in os.environ.items() if k != "DUOSTAT_THREADS"}
    cases = [
        ("one processor", ["taskset", "-c", "0"] + program + run, plain, 1, 1),
        ("DUOSTAT_THREADS=1", program + run, dict(plain, DUOSTAT_THREADS="1"), 1, 1),
        ("--jobs 3", program + ["--jobs", "3"] + run, plain, 2, 1 << 30),
    ]
    failures = 0
    for name, command, env, least, greatest in cases:
        seen = most_threads(command, env)
        ok = least <= seen <= greatest
        failures += not ok
        print(f"{'ok  ' if ok else 'FAIL'} {name}: at most {seen} threads seen, expected {least} to {greatest}")
    sys.exit(1 if failures else 0)
