"""What duostat --rolling is measured against: the same rolling Pearson
correlation with pandas, from the file to the CSV.

    /usr/bin/python3 rolling_vs_pandas.py DATA.csv PERIOD OUT.csv

Reads the two columns x and y of DATA.csv, computes x.rolling(PERIOD).corr(y)
and writes it with to_csv. Prints the seconds that took (without the
interpreter's start-up) on standard error.
"""
import sys
import time

start = time.perf_counter()
import pandas

data = pandas.read_csv(sys.argv[1])
r = data["x"].rolling(int(sys.argv[2])).corr(data["y"])
r.to_csv(sys.argv[3])
print("pandas: %.3f s without start-up" % (time.perf_counter() - start), file=sys.stderr)
