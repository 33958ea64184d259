"""duostat.dask on 1, 2 and 4 worker processes against the single-machine engine on one thread.

    python3 python/bench/dask_bench.py [--jobs matrix,rolling] [--workers 1,2,4] [--scale 1.0]

Jobs (the sizes of the targets, scaled by --scale along the columns):
  matrix   duostat.corr of 4,000 rows x 400 columns, Kendall
  rolling  duostat.rolling_corr of every pair of 2,000 rows x 200 columns
           at period 250, Spearman, written to a Zarr store

For each job: the single-machine function with jobs=1, then a LocalCluster
of N worker processes of one thread each per N, the data persisted on the
workers first (in 8 row partitions), the same job through duostat.dask,
whose result is checked bit for bit against the single machine's. Prints
the seconds, the speed-up over one worker, the ratio to the single machine,
the tiling (groups, blocks, the share of pairs computed twice) and each
worker's memory: the peak resident size of its process over the job (the
kernel's high-water mark, reset before the job) against what it held before
it (its partitions of the data). Run it from a file (the workers re-import
the main script), with DUOSTAT_LIBRARY or PYTHONPATH set as for the tests.
"""
import argparse
import os
import sys
import tempfile
import time


def _reset_peak():
    """On a worker: forget the process's peak resident size (Linux), and say what it holds now."""
    import psutil
    try:
        with open("/proc/self/clear_refs", "w") as stream:
            stream.write("5")
    except OSError:
        pass
    return psutil.Process().memory_info().rss


def _peak():
    """On a worker: the process's resident size now and at its peak since the reset, in bytes."""
    import psutil
    peak = None
    with open("/proc/self/status") as stream:
        for line in stream:
            if line.startswith("VmHWM:"):
                peak = int(line.split()[1]) * 1024
    return psutil.Process().memory_info().rss, peak


def _matrix(scale):
    import numpy as np
    import pandas as pd
    rng = np.random.default_rng(1)
    frame = pd.DataFrame(rng.normal(size=(4000, int(400 * scale))).round(2))
    frame.columns = ["c%d" % j for j in range(frame.shape[1])]
    return frame


def _rolling(scale):
    import numpy as np
    import pandas as pd
    rng = np.random.default_rng(2)
    frame = pd.DataFrame(rng.normal(size=(2000, int(200 * scale))).round(2))
    frame.columns = ["c%d" % j for j in range(frame.shape[1])]
    return frame


def single(job, frame):
    import duostat
    started = time.perf_counter()
    if job == "matrix":
        result = duostat.corr(frame, "kendall", jobs=1).to_numpy()
    else:
        result = duostat.rolling_corr(frame, 250, "spearman", jobs=1).to_numpy().reshape(
            len(frame), frame.shape[1], frame.shape[1])
    return time.perf_counter() - started, result


def distributed_run(job, frame, workers, folder):
    import dask.dataframe as dd
    import distributed

    import duostat.dask as ddask
    from duostat import _dask_blocks, _dask_rolling_corr

    cluster = distributed.LocalCluster(n_workers=workers, threads_per_worker=1, processes=True,
                                       dashboard_address=None, silence_logs=40, memory_limit=0)
    client = distributed.Client(cluster)
    try:
        data = client.persist(dd.from_pandas(frame, npartitions=8))
        distributed.wait(data)
        before = client.run(_reset_peak)
        started = time.perf_counter()
        if job == "matrix":
            result = ddask.corr(data, "kendall", client=client).to_numpy()
        else:
            path = os.path.join(folder, "rolling-%d.zarr" % workers)
            store = ddask.rolling_corr(data, 250, "spearman", path=path, client=client)
        seconds = time.perf_counter() - started
        after = client.run(_peak)
        if job != "matrix":
            result = store["values"][:]
        k, partitions = frame.shape[1], 8
        # The tiling the module chose: for the rolling job one chunk of every row.
        if job == "matrix":
            tiling = _dask_blocks.choose_tiling(k, None, workers, partitions)
        else:
            widest = _dask_rolling_corr.widest_block(len(frame))
            tiling = _dask_blocks.choose_tiling(k, None, workers, partitions, widest, 1, rectangles=True)
        computed, largest = tiling.pairs()
        memory = {address: (before[address], after[address][1]) for address in before}
        return seconds, result, tiling, computed / (k * (k + 1) / 2) - 1, largest, memory
    finally:
        client.close()
        cluster.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--jobs", default="matrix,rolling")
    parser.add_argument("--workers", default="1,2,4")
    parser.add_argument("--scale", type=float, default=1.0, help="the share of the columns to take")
    arguments = parser.parse_args()
    import numpy as np

    import duostat
    print("duostat %s, engine %s" % (duostat.__version__, duostat.engine_path()))
    for job in arguments.jobs.split(","):
        frame = (_matrix if job == "matrix" else _rolling)(arguments.scale)
        alone, want = single(job, frame)
        print("\n%s: %d rows x %d columns; single machine, one thread: %.2f s" % (job, frame.shape[0],
                                                                               frame.shape[1], alone))
        one = None
        with tempfile.TemporaryDirectory() as folder:
            for workers in [int(n) for n in arguments.workers.split(",")]:
                seconds, got, tiling, waste, largest, memory = distributed_run(job, frame, workers, folder)
                same = got.shape == want.shape and np.array_equal(got.view(np.uint64), want.view(np.uint64))
                one = seconds if one is None and workers == 1 else one
                print("  %d worker%s: %.2f s, %.2fx one worker, %.2fx the single machine; same bits: %s"
                      % (workers, "s" if workers > 1 else " ", seconds, (one or seconds) / seconds,
                         seconds / alone, same))
                print("    tiling: %d groups of %d columns, %d blocks (the largest %d pairs), %.1f%% of the pairs"
                      " computed more than once" % (len(tiling.groups), tiling.groups[0][1] - tiling.groups[0][0],
                                                    len(tiling.blocks), largest, 100 * waste))
                for address, (held, peak) in sorted(memory.items()):
                    print("    %s: %.0f MB before, peak %.0f MB" % (address, held / 2**20, peak / 2**20))
                if not same:
                    sys.exit("the results differ from the single machine's")


if __name__ == "__main__":
    main()
