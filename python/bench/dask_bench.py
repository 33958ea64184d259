"""duostat.dask on one worker and on four against one machine, in interleaved rounds.

    python3 python/bench/dask_bench.py [--jobs matrix,small,rolling] [--rounds 3] [--scale 1.0] [--widths 1,45]
    python3 python/bench/dask_bench.py --costs

Jobs (their sizes scaled by --scale along the columns):
  matrix   duostat.corr of 4,000 rows x 400 columns, Kendall
  small    duostat.corr of 2,000,000 rows x 20 columns, Pearson: a job that
           one machine does in about a second, which duostat.dask computes
           as one block
  rolling  duostat.rolling_corr of every pair of 2,000 rows x 200 columns
           at period 250, Spearman, written to a Zarr store

Side by side, in each round and in this order: the single-machine
function in this process on one thread and on four (jobs=1, jobs=4), then
duostat.dask with its defaults on three LocalClusters of worker processes,
started once and kept for every round, the data persisted on each in 8 row
partitions: one worker of one thread, four workers of one thread, and one
worker of four threads (the engine on the worker's threads). Each result
is checked bit for bit against the single machine's. Prints every
round's seconds, then the least of each over the rounds (with the range
of the workers' peak resident sizes over the jobs, the kernel's
high-water mark reset before each), the ratios the targets are stated
in, and the load averages of the machine before and after. With --widths, each round also runs the two matrices on the four
workers with each of those group_columns, against the width the module
chooses. --costs instead times, in this process on one thread, what the
module's choices of blocks rest on: a pair's cost in the whole matrix of
4,000 rows x 100 columns for each measure, and through the matrix of one
column against 50 (duostat.corr's other=), which prepares each column
again in every call. Run it from a file (the workers re-import the main script), with
DUOSTAT_LIBRARY or PYTHONPATH set as for the tests.
"""
import argparse
import os
import sys
import tempfile
import time

def _reset_peak():
    """On a worker: forget the process's peak resident size (Linux)."""
    try:
        with open("/proc/self/clear_refs", "w") as stream:
            stream.write("5")
    except OSError:
        pass


def _peak():
    """On a worker: the process's peak resident size since the reset, in bytes (None where unknown)."""
    try:
        with open("/proc/self/status") as stream:
            for line in stream:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1]) * 1024
    except OSError:
        pass
    return None


CLUSTERS = (("1 worker x 1 thread", 1, 1), ("4 workers x 1 thread", 4, 1), ("1 worker x 4 threads", 1, 4))


def _frame(job, scale):
    import numpy as np
    import pandas as pd
    rows, k, seed = {"matrix": (4000, 400, 1), "small": (2000000, 20, 3), "rolling": (2000, 200, 2)}[job]
    rng = np.random.default_rng(seed)
    frame = pd.DataFrame(rng.normal(size=(rows, max(2, int(k * scale)))).round(2))
    frame.columns = ["c%d" % j for j in range(frame.shape[1])]
    return frame


def single(job, frame, jobs):
    import duostat
    started = time.perf_counter()
    if job == "matrix":
        result = duostat.corr(frame, "kendall", jobs=jobs).to_numpy()
    elif job == "small":
        result = duostat.corr(frame, "pearson", jobs=jobs).to_numpy()
    else:
        k = frame.shape[1]
        result = duostat.rolling_corr(frame, 250, "spearman", jobs=jobs).to_numpy().reshape(len(frame), k, k)
    return time.perf_counter() - started, result


def on_cluster(job, data, client, folder, name, width=None):
    import duostat.dask as ddask
    started = time.perf_counter()
    if job == "matrix":
        result = ddask.corr(data, "kendall", client=client, group_columns=width).to_numpy()
    elif job == "small":
        result = ddask.corr(data, "pearson", client=client, group_columns=width).to_numpy()
    else:
        path = os.path.join(folder, "%s-%d.zarr" % (name, time.monotonic_ns()))
        store = ddask.rolling_corr(data, 250, "spearman", path=path, client=client)
        seconds = time.perf_counter() - started
        return seconds, store["values"][:]
    return time.perf_counter() - started, result


def costs(rounds):
    """Microseconds a pair, in the whole matrix and one column against many, for each measure."""
    import numpy as np

    import duostat
    rng = np.random.default_rng(1)
    values = np.asfortranarray(rng.normal(size=(4000, 100)).round(2))
    for method in ("pearson", "spearman", "kendall"):
        whole = against = None
        for _ in range(rounds):
            started = time.perf_counter()
            duostat.corr(values, method, jobs=1)
            seconds = time.perf_counter() - started
            whole = seconds if whole is None else min(whole, seconds)
            started = time.perf_counter()
            for a in range(50):
                duostat.corr(values[:, 50:], method, jobs=1, other=values[:, a])
            seconds = time.perf_counter() - started
            against = seconds if against is None else min(against, seconds)
        print("%-8s a pair: %6.1f us in the whole matrix, %6.1f us one column against 50"
              % (method, whole / (100 * 101 / 2) * 1e6, against / (50 * 50) * 1e6))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--jobs", default="matrix,small,rolling")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--scale", type=float, default=1.0, help="the share of the columns to take")
    parser.add_argument("--widths", default="", help="group_columns to time the matrices with on four workers")
    parser.add_argument("--costs", action="store_true", help="time a pair's cost in the engine's matrix calls")
    arguments = parser.parse_args()
    if arguments.costs:
        costs(arguments.rounds)
        return
    widths = [int(width) for width in arguments.widths.split(",") if width]
    import dask.dataframe as dd
    import distributed
    import numpy as np

    import duostat
    print("duostat %s, engine %s; %d cores, load averages %s" % (duostat.__version__, duostat.engine_path(),
                                                               os.cpu_count(), "%.1f %.1f %.1f" % os.getloadavg()))
    clusters = []
    try:
        for name, workers, threads in CLUSTERS:
            cluster = distributed.LocalCluster(n_workers=workers, threads_per_worker=threads, processes=True,
                                               dashboard_address=":0", silence_logs=40, memory_limit=0)
            clusters.append((name, cluster, distributed.Client(cluster, set_as_default=False)))
        with tempfile.TemporaryDirectory() as folder:
            for job in arguments.jobs.split(","):
                frame = _frame(job, arguments.scale)
                print("\n%s: %d rows x %d columns" % (job, frame.shape[0], frame.shape[1]))
                persisted = []
                for name, _, client in clusters:
                    data = client.persist(dd.from_pandas(frame, npartitions=8))
                    client.compute(data.map_partitions(len)).result()  # every partition in place
                    persisted.append(data)
                times, peaks = {}, {}
                for number in range(arguments.rounds):
                    line = []
                    want = None
                    for jobs in (1, 4):
                        seconds, got = single(job, frame, jobs)
                        want = got if want is None else want
                        times.setdefault("one machine, jobs=%d" % jobs, []).append(seconds)
                        line.append("jobs=%d %.2f s" % (jobs, seconds))
                    runs = [(name, client, data, None) for (name, _, client), data in zip(clusters, persisted)]
                    if job != "rolling":
                        runs += [("4 workers x 1 thread, group_columns=%d" % width, clusters[1][2], persisted[1],
                                  width) for width in widths]
                    for name, client, data, width in runs:
                        client.run(_reset_peak)
                        seconds, got = on_cluster(job, data, client, folder, name.split()[0], width)
                        peaks.setdefault(name, []).extend(value for value in client.run(_peak).values() if value)
                        if not (got.shape == want.shape and np.array_equal(got.view(np.uint64),
                                                                           want.view(np.uint64))):
                            sys.exit("%s on %s: the results differ from the single machine's" % (job, name))
                        times.setdefault(name, []).append(seconds)
                        line.append("%s %.2f s" % (name, seconds))
                    print("  round %d: %s" % (number + 1, "; ".join(line)), flush=True)
                best = {name: min(values) for name, values in times.items()}
                for name, seconds in best.items():
                    memory = ""
                    if peaks.get(name):
                        memory = " (workers' peak resident size %.0f-%.0f MB)" % (min(peaks[name]) / 2**20,
                                                                              max(peaks[name]) / 2**20)
                    print("  least of %d, %s: %.2f s%s" % (arguments.rounds, name, seconds, memory))
                one = times["1 worker x 1 thread"]
                four = times["4 workers x 1 thread"]
                print("  4 workers against 1 worker: %.2fx (least of each), every round %s" % (
                    best["1 worker x 1 thread"] / best["4 workers x 1 thread"],
                    ", ".join("%.2fx" % (a / b) for a, b in zip(one, four))))
                print("  4 workers against one machine with jobs=4: %.2fx its time; 1 worker x 4 threads: %.2fx;"
                      " 1 worker x 1 thread against jobs=1: %.2fx" % (
                          best["4 workers x 1 thread"] / best["one machine, jobs=4"],
                          best["1 worker x 4 threads"] / best["one machine, jobs=4"],
                          best["1 worker x 1 thread"] / best["one machine, jobs=1"]))
                for data in persisted:
                    del data
    finally:
        for _, cluster, client in clusters:
            client.close()
            cluster.close()
    print("\nload averages after: %.1f %.1f %.1f" % os.getloadavg())


if __name__ == "__main__":
    main()
