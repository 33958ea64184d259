"""Writes a CSV of two columns x and y (header "x,y") of ROWS rows: random
values printed with all their digits, y partly following x, so that every
window has a correlation to compute.

    python3 make_series.py FILE ROWS [SEED]
"""
import random
import sys

path, rows = sys.argv[1], int(sys.argv[2])
generator = random.Random(int(sys.argv[3]) if len(sys.argv) > 3 else 2024)
with open(path, "w") as f:
    f.write("x,y\n")
    for _ in range(rows):
        x = generator.gauss(0.0, 1.0)
        f.write("%r,%r\n" % (x, 0.6 * x + generator.gauss(0.0, 1.0)))
