#!/usr/bin/env python3
"""Checks the chart that `duostat --rolling --svg` wrote against the CSV of
the same run.

    check_svg.py CHART.svg ROLLING.csv

The chart must be well-formed XML (Python's own parser reads it), an SVG
root with a viewBox, one panel per value column of the CSV (in the same
order, with a title, two axis lines and tick labels), and in each panel
polylines whose points are exactly the positions that have a finite value
and passed the guard (n >= 2), from the oldest position (largest shift) at
the left to the newest at the right, with a break wherever a value is not
finite. Horizontal positions must be an increasing affine function of
-shift, vertical ones a decreasing affine function of the value (so that
larger values are drawn higher), and every point must lie in the panel's
plot area. Exits 0 when all holds, 1 otherwise.
"""
import csv
import math
import sys
import xml.etree.ElementTree as ET

SVG = "{http://www.w3.org/2000/svg}"


def fail(message):
    print("check_svg: " + message, file=sys.stderr)
    sys.exit(1)


def affine_error(us, vs):
    """Largest distance of the points (u, v) from their least-squares line,
    and the line's slope."""
    n = len(us)
    mu, mv = sum(us) / n, sum(vs) / n
    suu = sum((u - mu) ** 2 for u in us)
    if suu == 0:
        return max(abs(v - mv) for v in vs), 0.0
    slope = sum((u - mu) * (v - mv) for u, v in zip(us, vs)) / suu
    return max(abs(v - (mv + slope * (u - mu))) for u, v in zip(us, vs)), slope


def main():
    if len(sys.argv) != 3:
        fail("usage: check_svg.py CHART.svg ROLLING.csv")
    try:
        root = ET.parse(sys.argv[1]).getroot()
    except ET.ParseError as error:
        fail("%s is not well-formed XML: %s" % (sys.argv[1], error))
    with open(sys.argv[2], newline="") as f:
        table = list(csv.reader(f))
    header, rows = table[0], table[1:]
    value_columns = header[6:]
    if not value_columns or not rows:
        fail("the CSV has no values")

    if root.tag != SVG + "svg":
        fail("the root element is %s, not an SVG svg" % root.tag)
    if len(root.get("viewBox", "").split()) != 4:
        fail("no viewBox")
    if root.find(SVG + "title") is None or not (root.find(SVG + "title").text or "").strip():
        fail("no title")

    panels = [g for g in root.iter(SVG + "g") if g.get("class") == "panel"]
    if [p.get("id") for p in panels] != value_columns:
        fail("panels %s, expected %s" % ([p.get("id") for p in panels], value_columns))

    for index, (panel, name) in enumerate(zip(panels, value_columns)):
        texts = ["".join(t.itertext()) for t in panel.iter(SVG + "text")]
        measure, kind = name.split(".")
        if measure + ": " + kind not in texts:
            fail("%s: no panel title" % name)
        if not any(t.startswith("shift") for t in texts) or kind not in texts:
            fail("%s: an axis label is missing" % name)
        axes = [l for l in panel.iter(SVG + "line") if l.get("class") == "axis"]
        if len(axes) != 2:
            fail("%s: %d axis lines" % (name, len(axes)))
        area = [r for r in panel.iter(SVG + "rect") if r.get("class") == "plot-area"]
        if len(area) != 1:
            fail("%s: no plot area" % name)
        left, top = float(area[0].get("x")), float(area[0].get("y"))
        right, bottom = left + float(area[0].get("width")), top + float(area[0].get("height"))

        # What the CSV says should be drawn, oldest position first, in runs
        # separated by values that are not finite.
        runs, run = [], []
        for row in sorted(rows, key=lambda r: -int(r[0])):
            if int(row[1]) < 2:
                continue  # the library's guard result, not a measurement
            value = float(row[6 + index])
            if math.isfinite(value):
                run.append((int(row[0]), value))
            elif run:
                runs.append(run)
                run = []
        if run:
            runs.append(run)

        lines = [p for p in panel.iter(SVG + "polyline") if p.get("class") == "values"]
        if len(lines) != len(runs):
            fail("%s: %d polylines, expected %d runs of finite values" % (name, len(lines), len(runs)))
        if not runs:
            continue
        xs, ys, shifts, values = [], [], [], []
        for line, expected in zip(lines, runs):
            points = [tuple(map(float, p.split(","))) for p in line.get("points").split()]
            if len(points) != len(expected):
                fail("%s: a polyline of %d points, expected %d" % (name, len(points), len(expected)))
            for (x, y), (shift, value) in zip(points, expected):
                if not (left - 0.01 <= x <= right + 0.01 and top - 0.01 <= y <= bottom + 0.01):
                    fail("%s: point (%g, %g) outside the plot area" % (name, x, y))
                xs.append(x)
                ys.append(y)
                shifts.append(shift)
                values.append(value)
        if any(b <= a for a, b in zip(xs, xs[1:])):
            fail("%s: points do not run from left to right" % name)
        # Coordinates are printed to 0.01.
        error, slope = affine_error([-s for s in shifts], xs)
        if error > 0.011 or (len(set(shifts)) > 1 and slope <= 0):
            fail("%s: horizontal positions are not an increasing function of -shift" % name)
        error, slope = affine_error(values, ys)
        if error > 0.011 or (len(set(values)) > 1 and slope >= 0):
            fail("%s: vertical positions are not a decreasing affine function of the value" % name)

    print("check_svg: %d panels agree with %d rows of the CSV" % (len(panels), len(rows)))


main()
