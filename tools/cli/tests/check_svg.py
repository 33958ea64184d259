#!/usr/bin/env python3
"""Checks the chart that `duostat --rolling --svg` wrote against the CSV of
the same run.

    check_svg.py CHART.svg ROLLING.csv PERIOD

The chart must be well-formed XML (Python's own parser reads it), an SVG
root with a viewBox and a title, whose heading lines fit its width (by the
advance widths of a common sans-serif font), and one panel per value column
of the CSV, in the same order, each with a title, two axis lines, tick
labels and an axis title. In each panel:

- polylines of class "values" whose points are exactly the positions whose
  window holds PERIOD pairs and has a finite value, and polylines of class
  "short-values" for those whose window is shorter but passed the guard
  (n >= 2), clipped to the plot area; together they run from the oldest
  position (largest shift) at the left to the newest at the right, with a
  break wherever a value is not finite or the kind of window changes;
- horizontal positions an increasing affine function of -shift, vertical
  ones a decreasing affine function of the value (larger values higher),
  the same for both kinds; the points of full windows lie in the plot area;
- the vertical scale set by the full windows alone: the plot area spans
  at most 2.5 times their range of values (round ticks need no more);
- short windows, when there are any, on a shaded band (class
  "short-windows") that covers them;
- horizontal ticks that name the position under them: its shift, or with a
  label column (the CSV's second column) its label, perhaps shortened
  around an ellipsis; the axis title starts with "shift" or the label
  column's name.

Exits 0 when all holds, 1 otherwise.
"""
import csv
import math
import sys
import xml.etree.ElementTree as ET

SVG = "{http://www.w3.org/2000/svg}"
ELLIPSIS = "\u2026"


def fail(message):
    print("check_svg: " + message, file=sys.stderr)
    sys.exit(1)


def affine(us, vs):
    """Least-squares line v = a + b u through the points: (a, b, largest
    distance of a point from it)."""
    n = len(us)
    mu, mv = sum(us) / n, sum(vs) / n
    suu = sum((u - mu) ** 2 for u in us)
    if suu == 0:
        return mv, 0.0, max(abs(v - mv) for v in vs)
    slope = sum((u - mu) * (v - mv) for u, v in zip(us, vs)) / suu
    return mv - slope * mu, slope, max(abs(v - (mv + slope * (u - mu))) for u, v in zip(us, vs))


def advance(text, size, bold):
    """Width of a line in a common sans-serif font (Arial's advances, by
    kind of character), in user units."""
    width = 0.0
    for c in text:
        if c in "mwMW":
            em = 0.89
        elif c.isupper():
            em = 0.72
        elif c in "ijlft.,;:'!|() ":
            em = 0.3
        elif c.isdigit() or c.islower():
            em = 0.56
        else:
            em = 0.6
        width += em * (1.1 if bold else 1.0)
    return width * size


def text_of(element):
    return "".join(element.itertext())


def matches_label(shown, label):
    if ELLIPSIS not in shown:
        return shown == label
    head, tail = shown.split(ELLIPSIS, 1)
    return len(head) + len(tail) < len(label) and label.startswith(head) and label.endswith(tail)


def thinned(name, drawn, expected, positions):
    """For a line thinned out for its many positions (at most four points
    per half unit across): its first and last point, which are those of
    the run, as (drawn, expected) pairs, and the run's lowest and highest
    value with the lowest and highest point drawn, to be checked against
    the vertical scale. Fails if the line cannot be such a selection."""
    if positions <= 8 * 770 or len(drawn) > len(expected) or len(expected) < 2:
        fail("%s: a polyline of %d points, expected %d" % (name, len(drawn), len(expected)))
    bins = {}
    for x, _ in drawn:
        # Printed to 0.01, a point within 0.006 of a bin's edge may belong
        # to either bin: only the others are counted.
        where = (x - 100) / 0.5
        if abs(where - round(where)) * 0.5 < 0.006:
            continue
        key = math.floor(where)
        bins[key] = bins.get(key, 0) + 1
    if max(bins.values()) > 4:
        fail("%s: a thinned polyline has more than four points in half a unit" % name)
    values = [v for _, v in expected]
    ys = [y for _, y in drawn]
    ends = [(drawn[0], expected[0]), (drawn[-1], expected[-1])]
    return ends, (min(values), max(values), max(ys), min(ys))


def main():
    if len(sys.argv) != 4:
        fail("usage: check_svg.py CHART.svg ROLLING.csv PERIOD")
    period = int(sys.argv[3])
    try:
        root = ET.parse(sys.argv[1]).getroot()
    except ET.ParseError as error:
        fail("%s is not well-formed XML: %s" % (sys.argv[1], error))
    with open(sys.argv[2], newline="", encoding="utf-8") as f:
        table = list(csv.reader(f))
    header, rows = table[0], table[1:]
    labelled = header[1] != "n"
    first_value = header.index("y_last") + 1
    n_index = header.index("n")
    value_columns = header[first_value:]
    if not value_columns or not rows:
        fail("the CSV has no values")
    labels = {int(r[0]): r[1] for r in rows} if labelled else {}

    if root.tag != SVG + "svg":
        fail("the root element is %s, not an SVG svg" % root.tag)
    box = root.get("viewBox", "").split()
    if len(box) != 4:
        fail("no viewBox")
    width = float(box[2])
    if root.find(SVG + "title") is None or not (root.find(SVG + "title").text or "").strip():
        fail("no title")
    heading = [t for t in root if t.tag == SVG + "text" and t.get("class") in ("title", "subtitle")]
    if not any(t.get("class") == "title" for t in heading) or not any(t.get("class") == "subtitle" for t in heading):
        fail("no title or subtitle line at the top")
    for t in heading:
        size, x = float(t.get("font-size")), float(t.get("x"))
        w = advance(text_of(t), size, t.get("font-weight") == "bold")
        left = {"middle": x - w / 2, "start": x, "end": x - w}[t.get("text-anchor")]
        if left < 0 or left + w > width:
            fail("the heading line %r does not fit the chart's width" % text_of(t))

    panels = [g for g in root.iter(SVG + "g") if g.get("class") == "panel"]
    if [p.get("id") for p in panels] != value_columns:
        fail("panels %s, expected %s" % ([p.get("id") for p in panels], value_columns))

    for index, (panel, name) in enumerate(zip(panels, value_columns)):
        texts = [text_of(t) for t in panel.iter(SVG + "text")]
        measure, kind = name.split(".")
        if measure + ": " + kind not in texts:
            fail("%s: no panel title" % name)
        titles = [text_of(t) for t in panel.iter(SVG + "text") if t.get("class") == "x-title"]
        axis_name = header[1] if labelled else "shift"
        if len(titles) != 1 or not titles[0].startswith(axis_name) or kind not in texts:
            fail("%s: an axis title is missing" % name)
        axes = [l for l in panel.iter(SVG + "line") if l.get("class") == "axis"]
        if len(axes) != 2:
            fail("%s: %d axis lines" % (name, len(axes)))
        area = [r for r in panel.iter(SVG + "rect") if r.get("class") == "plot-area"]
        if len(area) != 1:
            fail("%s: no plot area" % name)
        area = [float(area[0].get(k)) for k in ("x", "y", "width", "height")]
        left, top, right, bottom = area[0], area[1], area[0] + area[2], area[1] + area[3]
        clips = {}
        for c in panel.iter(SVG + "clipPath"):
            r = c.find(SVG + "rect")
            clips[c.get("id")] = [float(r.get(k)) for k in ("x", "y", "width", "height")]

        # What the CSV says should be drawn, oldest position first, in runs
        # of one kind of window, separated by values that are not finite.
        runs, run, run_kind = [], [], None
        for row in sorted(rows, key=lambda r: -int(r[0])):
            n = int(row[n_index])
            if n < 2:
                continue  # the library's guard result, not a measurement
            window = "values" if n >= period else "short-values"
            value = float(row[first_value + index])
            if run and (window != run_kind or not math.isfinite(value)):
                runs.append((run_kind, run))
                run = []
            if math.isfinite(value):
                run.append((int(row[0]), value))
                run_kind = window
        if run:
            runs.append((run_kind, run))

        lines = [p for p in panel.iter(SVG + "polyline") if p.get("class") in ("values", "short-values")]
        if [l.get("class") for l in lines] != [k for k, _ in runs]:
            fail("%s: polylines %s, expected %s" % (name, [l.get("class") for l in lines], [k for k, _ in runs]))
        points = []  # (x, y, shift, value, full)
        extremes = []  # of thinned lines: (lowest value, highest value, its y, its y, full windows)
        for line, (window, expected) in zip(lines, runs):
            drawn = [tuple(map(float, p.split(","))) for p in line.get("points").split()]
            if len(drawn) != len(expected):
                ends, extreme = thinned(name, drawn, expected, len(rows))
                drawn, expected = [d for d, _ in ends], [e for _, e in ends]
                extremes.append(extreme + (window == "values",))
            if window == "short-values":
                clip = line.get("clip-path", "")
                if not clip.startswith("url(#") or clips.get(clip[5:-1]) != area:
                    fail("%s: a line of short windows is not clipped to the plot area" % name)
            for (x, y), (shift, value) in zip(drawn, expected):
                points.append((x, y, shift, value, window == "values"))
        if not points:
            continue
        xs = [p[0] for p in points]
        if any(b < a or (b == a and not extremes) for a, b in zip(xs, xs[1:])):
            fail("%s: points do not run from left to right" % name)
        for x, y, shift, value, full in points:
            if not left - 0.01 <= x <= right + 0.01 or (full and not top - 0.01 <= y <= bottom + 0.01):
                fail("%s: point (%g, %g) outside the plot area" % (name, x, y))
        # Coordinates are printed to 0.01; a far-off short window's may be
        # held at +-1e6 and is left out of the fit.
        fitted = [p for p in points if abs(p[1]) < 999999]
        x0, x_slope, error = affine([-p[2] for p in points], xs)
        if error > 0.011 or (len(set(p[2] for p in points)) > 1 and x_slope <= 0):
            fail("%s: horizontal positions are not an increasing function of -shift" % name)
        # A thinned line's lowest and highest values must be at its highest
        # and lowest points.
        pairs = [(p[3], p[1]) for p in fitted]
        pairs += [(v, y) for e in extremes for v, y in ((e[0], e[2]), (e[1], e[3])) if abs(y) < 999999]
        vs, ys = [v for v, _ in pairs], [y for _, y in pairs]
        y0, y_slope, error = affine(vs, ys)
        if error > 0.011 or (len(set(vs)) > 1 and y_slope >= 0):
            fail("%s: vertical positions are not a decreasing affine function of the value" % name)
        full_values = [p[3] for p in points if p[4]] + [v for e in extremes if e[4] for v in e[:2]]
        if full_values and max(full_values) > min(full_values) and y_slope < 0:
            spread = max(full_values) - min(full_values)
            span = (bottom - top) / -y_slope
            if span > 2.5 * spread * (1 + 1e-6) + 1e-12:
                fail("%s: the plot spans %g for full windows spread over %g: something else set its scale"
                     % (name, span, spread))

        bands = [r for r in panel.iter(SVG + "rect") if r.get("class") == "short-windows"]
        short_xs = [p[0] for p in points if not p[4]]
        any_short = any(2 <= int(r[n_index]) < period for r in rows)
        if any_short != (len(bands) == 1) or len(bands) > 1:
            fail("%s: %d shaded bands for %s short windows" % (name, len(bands), "some" if any_short else "no"))
        if bands and short_xs:
            bx, bw = float(bands[0].get("x")), float(bands[0].get("width"))
            if min(short_xs) < bx - 0.01 or max(short_xs) > bx + bw + 0.01:
                fail("%s: the shaded band does not cover the short windows" % name)

        ticks = [t for t in panel.iter(SVG + "text") if t.get("class") == "x-tick"]
        if not ticks:
            fail("%s: no horizontal tick labels" % name)
        def x_of(shift):
            return x0 + x_slope * -shift

        for t in ticks:
            x, shown = float(t.get("x")), text_of(t)
            # The positions under the tick, from the horizontal scale: one,
            # or several where positions are closer than the printed 0.01.
            if x_slope:
                middle = -(x - x0) / x_slope
                reach = 0.011 / x_slope
                under = range(math.floor(middle - reach), math.ceil(middle + reach) + 1)
                under = [s for s in under if abs(x_of(s) - x) <= 0.011]
            else:
                under = [points[0][2]]
            if labelled:
                if not any(s in labels and matches_label(shown, labels[s]) for s in under):
                    fail("%s: the tick %r is not the label of a position under it (%s)"
                         % (name, shown, [labels.get(s) for s in under]))
            elif not shown.isdigit() or int(shown) not in under:
                fail("%s: the tick %r stands at shift %s" % (name, shown, under))

    print("check_svg: %d panels agree with %d rows of the CSV" % (len(panels), len(rows)))


main()
