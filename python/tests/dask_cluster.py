"""duostat.dask on a real cluster: a LocalCluster of worker processes, then nothing left running.

Run as a script (a spawned worker re-imports the main module, so the work
is under the __main__ guard), with the interpreter whose duostat is under
test, which the workers then run too:

    python dask_cluster.py [--package DIR]

Starts three worker processes of one thread each, checks with
check_workers that each imports the same duostat (with --package: from
DIR, the installed wheel's folder) and that a task runs the engine on its
worker's one thread, runs corr, rolling and rolling_corr on
data in 15 partitions shorter than the period, with missing values, and
compares every result bit for bit with the single-machine function; checks
in the task stream that more than one worker ran tasks; stops the cluster
and checks that its processes are gone. Exits 0 when all holds.
"""
import argparse
import os
import sys
import tempfile
import time


def check(condition, what):
    print("%s: %s" % ("ok" if condition else "FAILED", what), flush=True)
    return bool(condition)


def run(package):
    import dask.dataframe as dd
    import distributed
    import numpy as np
    import psutil

    import duostat
    import duostat.dask as ddask
    from duostat._dask_shared import engine_threads
    from test_dask import same_bits, sample

    results = []
    frame, _ = sample(rows=150, k=6, seed=11)
    # 15 partitions of 7 to 13 rows, for 3 workers; periods of 20 and 25.
    cuts = [0, 7, 20, 29, 38, 47, 56, 68, 75, 88, 99, 108, 118, 129, 140]
    data = dd.from_pandas(frame, npartitions=1).repartition(divisions=list(frame.index[cuts]) + [frame.index[-1]])
    results.append(check(data.npartitions == 15 and max(np.diff(cuts)) < 20, "15 partitions shorter than the period"))

    cluster = distributed.LocalCluster(n_workers=3, processes=True, threads_per_worker=1, dashboard_address=None,
                                       silence_logs=40)
    client = distributed.Client(cluster)
    processes = [psutil.Process(pid) for pid in client.run(os.getpid).values()]
    processes += [psutil.Process(nanny.process.process.pid) for nanny in cluster.workers.values()]
    try:
        found = ddask.check_workers(client)
        results.append(check(len(found) == 3, "check_workers saw 3 workers with duostat %s" % duostat.__version__))
        if package is not None:
            folder = os.path.realpath(package)
            engines = [duostat.engine_path()] + [where for _, where in found.values()]
            results.append(check(all(os.path.realpath(path).startswith(folder + os.sep) for path in engines),
                                 "the client and every worker load the engine from %s" % folder))
        # A task's engine threads are its worker's (one here), not the machine's cores.
        threads = client.submit(lambda: engine_threads(None)[0], pure=False).result()
        results.append(check(threads == (1 if (os.cpu_count() or 1) > 1 else 0),
                             "a task runs the engine on its worker's %d thread" % threads))
        with distributed.get_task_stream(client) as stream:
            got = ddask.corr(data, "kendall", missing="omit", min_periods=100, group_columns=2)
            results.append(check(same_bits(got, duostat.corr(frame, "kendall", missing="omit", min_periods=100)),
                                 "corr (Kendall, omit) in blocks of pairs"))
            got = ddask.corr(data, "spearman", rules="library")
            results.append(check(same_bits(got, duostat.corr(frame, "spearman", rules="library")),
                                 "corr (Spearman) as one block on a worker's threads"))
            got = ddask.rolling(data.c1, data.nullable, 25, "spearman", min_periods=5, missing="omit").compute()
            want = duostat.rolling(frame.c1, frame.nullable, 25, "spearman", min_periods=5, missing="omit")
            results.append(check(same_bits(got, want) and got.index.equals(want.index),
                                 "rolling (Spearman, period 25)"))
            got = ddask.rolling(data.c0, data.c3, 20, "kendall", newest_first=True).compute()
            results.append(check(same_bits(got, duostat.rolling(frame.c0, frame.c3, 20, "kendall",
                                                                newest_first=True)), "rolling newest first"))
            lazy = ddask.rolling_corr(data, 20, "pearson", group_columns=2, chunk_rows=9)
            want = duostat.rolling_corr(frame, 20, "pearson")
            pieces = client.gather(client.compute(lazy.to_delayed()))
            results.append(check(same_bits(np.concatenate([np.asarray(piece) for piece in pieces]), want),
                                 "rolling_corr (Pearson, every pair) as a Dask DataFrame"))
            with tempfile.TemporaryDirectory() as folder:
                store = ddask.rolling_corr(data, 20, "spearman", other=data.c5, missing="library",
                                           path=os.path.join(folder, "against.zarr"), chunk_rows=16)
                results.append(check(same_bits(store["values"][:], duostat.rolling_corr(
                    frame, 20, "spearman", other=frame.c5, missing="library")), "rolling_corr against other to Zarr"))
        workers = {task["worker"] for task in stream.data}
        results.append(check(len(workers) >= 2, "%d tasks ran on %d workers" % (len(stream.data), len(workers))))
    finally:
        client.close()
        cluster.close()
    gone = psutil.wait_procs(processes, timeout=30)[1] == []
    results.append(check(gone, "the %d worker and nanny processes have ended" % len(processes)))
    return all(results)


if __name__ == "__main__":
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--package", help="the folder the duostat under test is installed in")
    arguments = parser.parse_args()
    started = time.time()
    passed = run(arguments.package)
    print("%s in %.1f s" % ("passed" if passed else "FAILED", time.time() - started))
    sys.exit(0 if passed else 1)
