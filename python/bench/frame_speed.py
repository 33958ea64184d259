"""Times duostat.corr of a DataFrame on one thread, its conversion of the
frame's columns apart from the engine's matrix, against numpy.corrcoef and
pandas' DataFrame.corr, on a frame of random columns.

    DUOSTAT_LIBRARY=build/native/bin/libduostat.so PYTHONPATH=python \\
        /usr/bin/python3 python/bench/frame_speed.py [--rows 1000] [--columns 300] [--rounds 7]

Needs NumPy and pandas. NumPy's BLAS is held to one thread (the variables
are set before NumPy loads) so that every contender runs on one. Each
round times every contender once, in turn; the best of the rounds is
shown. The frames: float64 columns in one block, as read_csv and a dict of
columns make them (read in place); float64 columns over a C-ordered array
(pandas keeps a transposed view: copied once); half float64 and half int64
columns (two blocks: copied once). numpy.corrcoef is timed on the array in
both orders, since its speed depends on it.
"""

import argparse
import os
import sys
import time

for variable in ("OPENBLAS_NUM_THREADS", "OMP_NUM_THREADS", "MKL_NUM_THREADS", "BLIS_NUM_THREADS"):
    os.environ.setdefault(variable, "1")


def main(argv):
    import numpy
    import pandas

    import duostat
    from duostat import _native, _values

    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--rows", type=int, default=1000)
    parser.add_argument("--columns", type=int, default=300)
    parser.add_argument("--rounds", type=int, default=7)
    arguments = parser.parse_args(argv)

    generator = numpy.random.default_rng(29)
    values = generator.standard_normal((arguments.rows, arguments.columns))
    names = ["c%d" % c for c in range(arguments.columns)]
    floats = pandas.DataFrame(numpy.asfortranarray(values), columns=names)
    over_c = pandas.DataFrame(values, columns=names)
    mixed = floats.copy()
    half = arguments.columns // 2
    mixed[names[:half]] = (mixed[names[:half]] * 1000).round().astype(numpy.int64)
    fortran = numpy.asfortranarray(values)

    table = _native.table()
    plan = _values.plan(table.measures["pearson"], table.missing["omit"], 2, 1, False, 1, table.rules["statistic"])
    prepared = _values.columns(numpy.asfortranarray(values))

    contenders = [
        ("conversion, float64, one block", lambda: _values.columns(floats)),
        ("conversion, float64 over C order", lambda: _values.columns(over_c)),
        ("conversion, float64 + int64", lambda: _values.columns(mixed)),
        ("engine's matrix alone", lambda: duostat._matrices(plan, [0], prepared)),
        ("duostat.corr, float64, one block", lambda: duostat.corr(floats, jobs=1)),
        ("duostat.corr, float64 over C order", lambda: duostat.corr(over_c, jobs=1)),
        ("duostat.corr, float64 + int64", lambda: duostat.corr(mixed, jobs=1)),
        ("numpy.corrcoef, C-ordered array", lambda: numpy.corrcoef(values, rowvar=False)),
        ("numpy.corrcoef, F-ordered array", lambda: numpy.corrcoef(fortran, rowvar=False)),
        ("pandas DataFrame.corr", lambda: floats.corr()),
    ]
    best = {name: float("inf") for name, _ in contenders}
    for _ in range(arguments.rounds):
        for name, run in contenders:
            start = time.perf_counter()
            run()
            best[name] = min(best[name], time.perf_counter() - start)

    engine = best["engine's matrix alone"]
    numpy_time = min(best["numpy.corrcoef, C-ordered array"], best["numpy.corrcoef, F-ordered array"])
    print("Pearson corr of %d rows x %d columns, one thread, best of %d rounds (numpy %s, pandas %s)"
          % (arguments.rows, arguments.columns, arguments.rounds, numpy.__version__, pandas.__version__))
    print("%-34s %10s %14s %16s" % ("", "ms", "/ engine", "/ corrcoef's best"))
    for name, _ in contenders:
        print("%-34s %10.2f %13.1f%% %16.2f" % (name, best[name] * 1e3, 100.0 * best[name] / engine,
                                                best[name] / numpy_time))
    largest = numpy.nanmax(numpy.abs(duostat.corr(floats, jobs=1).to_numpy() - numpy.corrcoef(values, rowvar=False)))
    print("largest difference from numpy.corrcoef: %.3g" % largest)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
