"""Writes daily.csv: two made-up daily series over the working days of 2025
whose relation changes over the year, for trying rolling windows on.

    python3 examples/make_daily.py > examples/daily.csv

Column x is a day's change of one series, y that of another: y follows x
closely in the first months, not at all around mid-year, and against it in
the autumn, with noise throughout. The rows are in time order, oldest first.
"""
import datetime
import math
import random

generator = random.Random(12)
day = datetime.date(2025, 1, 1)
rows = []
while day.year == 2025:
    if day.weekday() < 5:
        rows.append(day)
    day += datetime.timedelta(days=1)

print("date,x,y")
for i, day in enumerate(rows):
    # The strength of the relation: from 0.9 in January through 0 in July
    # to -0.6 in October, and back towards 0 in December.
    t = i / (len(rows) - 1)
    rho = 0.9 * math.cos(math.pi * 1.3 * t) if t < 0.85 else -0.6 + 4.0 * (t - 0.85)
    x = generator.gauss(0.0, 1.0)
    y = rho * x + math.sqrt(max(0.0, 1.0 - rho * rho)) * generator.gauss(0.0, 1.0)
    print("%s,%.3f,%.3f" % (day.isoformat(), x, y))
