#!/usr/bin/env python3
"""Checks a chart that duostat drew against the CSV of the same run.

    check_svg.py CHART.svg ROLLING.csv PERIOD [--newest-first]
                 [--from TEXT] [--to TEXT] [--last N] [--complete DATA X Y]
    check_svg.py --heatmap CHART.svg MATRIX.csv

Every chart must be well-formed XML (Python's own parser reads it), an SVG
root with a viewBox and a title, whose heading lines fit its width (by the
advance widths of a common sans-serif font).

A rolling chart (`--rolling --svg`) has one panel per value column of the
CSV, in the same order, for the rows that --from, --to and --last choose
(worked out here from the CSV's labels or row numbers: the oldest row whose
label is TEXT, else starts with it, for --from; the newest for --to). Time
runs from left to right: position k = 0, 1, ... is the k-th oldest row
charted (with --newest-first the rows run the other way in the file). In
each panel:

- with no more positions than units across the plot area, a polyline of
  class "values" per run of finite values, a point per position at an x
  that grows by the same step with k; with more, each unit across is a
  pixel column (k * columns // positions): a polygon of class "band" per run
  of columns holding a finite value, from each column's greatest value
  (upper edge, left to right) to its least (lower edge, back), and the
  polyline through each column's mean;
- vertical positions a decreasing affine function of the value, held to
  the plot area; a value the function puts beyond the area is marked by a
  triangle of class "clipped" whose tip stands at that edge, at its x, and
  every marker stands for such a value;
- the scale is not set by a few extreme values: it spans at most 16 times
  the range from the 1st to the 99th percentile of the full windows'
  values, and no value within that range is clipped;
- a window is short when it has fewer than PERIOD usable pairs: rows, or
  with --complete (a run under --missing omit) the pairs of columns X and Y
  of the data file DATA in which neither field is missing; each run of
  short windows that holds a value lies on a shaded rect of class
  "short-windows", every row with a value on one is short, and no rect
  is without such a row;
- a run of a single finite value (or pixel column) is a dot (circle of
  class "dot") at its place, not a line;
- a Fisher transform of r = +-1 (beyond 18.72) does not set the scale when
  other values are there: it is left out of the bulk below;
- notes (class "note") stand above the plot area, within the chart;
- tick labels (class "x-tick") name the row under them (its label, perhaps
  shortened around an ellipsis, or its number), lie within the chart and
  do not overlap; the axis title starts with the label column's name or
  "row"; when every label charted is a date (YYYY-MM-DD) over more than
  two months, each tick stands on the first row of a month (one whose
  month is not that of the row before it).

A heatmap (`--matrix --svg`) has one panel per output of the CSV: a square
of class "cell" per pair, its data-value the CSV's value (an empty field
for "nan"), filled with the legend's colour for it (blue, white, red across
the legend's data-low .. data-high when data-diverging is 1, white to blue
otherwise; grey for NaN); the names along both sides, in order; a legend
with its bar and ticks to the right of the squares.

Exits 0 when all holds, 1 otherwise.
"""
import csv
import math
import re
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


def advance(text, size, bold=False):
    """Width of a line in a common sans-serif font (Arial's advances, by
    kind of character), in user units."""
    width = 0.0
    for c in text:
        if c in "mwMW":
            em = 0.89
        elif c == ELLIPSIS:
            em = 1.0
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


def text_box(t):
    """The left and right of a text element, by its anchor."""
    size, x = float(t.get("font-size")), float(t.get("x"))
    w = advance(text_of(t), size, t.get("font-weight") == "bold")
    left = {"middle": x - w / 2, "start": x, "end": x - w}[t.get("text-anchor")]
    return left, left + w


def matches_label(shown, label):
    if ELLIPSIS not in shown:
        return shown == label
    head, tail = shown.split(ELLIPSIS, 1)
    return len(head) + len(tail) < len(label) and label.startswith(head) and label.endswith(tail)


def points_of(element):
    return [tuple(map(float, p.split(","))) for p in element.get("points").split()]


def read_chart(path):
    try:
        root = ET.parse(path).getroot()
    except ET.ParseError as error:
        fail("%s is not well-formed XML: %s" % (path, error))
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
        left, right = text_box(t)
        if left < 0 or right > width:
            fail("the heading line %r does not fit the chart's width" % text_of(t))
    return root, width


def row_named(text, labels, rows, newest_first, newest):
    """The row that --from (or with `newest` --to) names."""
    order = list(range(rows)) if not newest_first else list(range(rows - 1, -1, -1))
    if newest:
        order.reverse()
    if labels is not None:
        for test in (lambda l: l == text, lambda l: l.startswith(text)):
            for row in order:
                if test(labels[row]):
                    return row
    if text.isdigit() and int(text) < rows:
        return int(text)
    fail("--from/--to %r names no row" % text)


MISSING = {"", "na", "nan", "n/a", "null"}
DATE = re.compile(r"^(\d{4})-(\d{2})-(\d{2})$")


def month_of(label):
    """(year, month) of a YYYY-MM-DD label, else None."""
    match = DATE.match(label)
    return (match.group(1), match.group(2)) if match else None


def complete_pairs(complete, count, window_of):
    """The complete pairs of columns X and Y of DATA in each row's window."""
    data, x, y = complete
    with open(data, newline="", encoding="utf-8") as f:
        table = [r for r in csv.reader(f) if r and not r[0].startswith("#")]
    header = table[0]
    ix, iy = header.index(x), header.index(y)
    rows = table[1:]
    if len(rows) != count:
        fail("%s has %d rows of data, the CSV %d" % (data, len(rows), count))
    whole = [r[ix].strip().lower() not in MISSING and r[iy].strip().lower() not in MISSING for r in rows]
    return [sum(whole[i] for i in window_of(row)) for row in range(count)]


def check_rolling(args):
    chart, table_path, period = args[0], args[1], int(args[2])
    newest_first, start, end, last, complete = False, None, None, 0, None
    rest = args[3:]
    while rest:
        option = rest.pop(0)
        if option == "--newest-first":
            newest_first = True
        elif option == "--from":
            start = rest.pop(0)
        elif option == "--to":
            end = rest.pop(0)
        elif option == "--last":
            last = int(rest.pop(0))
        elif option == "--complete":
            complete = (rest.pop(0), rest.pop(0), rest.pop(0))
        else:
            fail("unknown option " + option)
    root, width = read_chart(chart)
    with open(table_path, newline="", encoding="utf-8") as f:
        table = list(csv.reader(f))
    header, rows = table[0], table[1:]
    labelled = header[0] != "row"
    first_value = 5 if header[1:5] == ["shift", "n", "first", "last"] else 1
    value_columns = header[first_value:]
    labels = [r[0] for r in rows] if labelled else None
    count = len(rows)
    if not value_columns or not rows:
        fail("the CSV has no values")

    # The rows charted, as time indices (0 the oldest).
    def time_of(row):
        return count - 1 - row if newest_first else row

    t_begin, t_end = 0, count - 1
    if last:
        t_begin = max(0, count - last)
    else:
        if start is not None:
            t_begin = time_of(row_named(start, labels, count, newest_first, False))
        if end is not None:
            t_end = time_of(row_named(end, labels, count, newest_first, True))
        t_begin, t_end = min(t_begin, t_end), max(t_begin, t_end)
    positions = t_end - t_begin + 1

    def row_at(k):
        t = t_begin + k
        return count - 1 - t if newest_first else t

    # The usable pairs of each row's window: its rows, or its complete pairs.
    def window_of(row):
        return range(row, min(count, row + period)) if newest_first else range(max(0, row - period + 1), row + 1)

    if complete is None:
        usable = [len(window_of(row)) for row in range(count)]
    else:
        usable = complete_pairs(complete, count, window_of)

    panels = [g for g in root.iter(SVG + "g") if g.get("class") == "panel"]
    if [p.get("id") for p in panels] != value_columns:
        fail("panels %s, expected %s" % ([p.get("id") for p in panels], value_columns))

    for index, (panel, name) in enumerate(zip(panels, value_columns)):
        texts = [text_of(t) for t in panel.iter(SVG + "text")]
        measure, kind = name.split(".")
        # Kendall's library Significance says that it has no tie correction.
        note = " (normal score, no tie correction)" if name == "Kendall.Significance" else ""
        if measure + ": " + kind + note not in texts:
            fail("%s: no panel title" % name)
        titles = [text_of(t) for t in panel.iter(SVG + "text") if t.get("class") == "x-title"]
        if len(titles) != 1 or not titles[0].startswith(header[0] if labelled else "row"):
            fail("%s: the axis title is missing or names another column" % name)
        area = [r for r in panel.iter(SVG + "rect") if r.get("class") == "plot-area"]
        if len(area) != 1:
            fail("%s: no plot area" % name)
        area = [float(area[0].get(k)) for k in ("x", "y", "width", "height")]
        left, top, right, bottom = area[0], area[1], area[0] + area[2], area[1] + area[3]
        step = (right - left) / positions
        columns = int(round(right - left))

        for t in panel.iter(SVG + "text"):
            if t.get("class") == "note":
                l, r = text_box(t)
                if float(t.get("y")) + 3 > top or l < 0 or r > width:
                    fail("%s: the note %r is not above the plot area, within the chart" % (name, text_of(t)))

        def value(k):
            text = rows[row_at(k)][first_value + index]
            return float(text) if text else math.nan

        values = [value(k) for k in range(positions)]
        short = [usable[row_at(k)] < period for k in range(positions)]

        # What should be drawn: (x, value) points per run, and for bands
        # the (x, least, greatest) of each column.
        runs, bands = [], []
        if positions <= columns:
            run = []
            for k, v in enumerate(values):
                if math.isfinite(v):
                    run.append((left + (k + 0.5) * step, v))
                elif run:
                    runs.append(run)
                    run = []
            if run:
                runs.append(run)
        else:
            per_column = {}
            for k, v in enumerate(values):
                if math.isfinite(v):
                    per_column.setdefault(k * columns // positions, []).append(v)
            run, band = [], []
            for j in range(columns):
                vs = per_column.get(j)
                if vs:
                    x = left + j + 0.5
                    run.append((x, sum(vs) / len(vs)))
                    band.append((x, min(vs), max(vs)))
                elif run:
                    runs.append(run)
                    bands.append(band)
                    run, band = [], []
            if run:
                runs.append(run)
                bands.append(band)

        lines = [p for p in panel.iter(SVG + "polyline") if p.get("class") == "values"]
        dots = [c for c in panel.iter(SVG + "circle") if c.get("class") == "dot"]
        polygons = [p for p in panel.iter(SVG + "polygon") if p.get("class") == "band"]
        long_runs = [run for run in runs if len(run) > 1]
        single = [run for run in runs if len(run) == 1]
        if len(lines) != len(long_runs) or len(dots) != len(single) or len(polygons) != len(bands):
            fail("%s: %d lines, %d dots and %d bands, expected %d, %d and %d" % (
                name, len(lines), len(dots), len(polygons), len(long_runs), len(single), len(bands)))
        drawn_runs = [points_of(line) for line in lines] + [[(float(d.get("cx")), float(d.get("cy")))] for d in dots]
        pairs = []  # (value, drawn y)
        for drawn, run in zip(drawn_runs, long_runs + single):
            if len(drawn) != len(run):
                fail("%s: a line of %d points, expected %d" % (name, len(drawn), len(run)))
            for (x, y), (ex, v) in zip(drawn, run):
                if abs(x - ex) > 0.011:
                    fail("%s: a point at x %g, expected %g: positions are not in time order" % (name, x, ex))
                pairs.append((v, y))
        for polygon, band in zip(polygons, bands):
            drawn = points_of(polygon)
            if len(drawn) != 2 * len(band):
                fail("%s: a band of %d points, expected %d" % (name, len(drawn), 2 * len(band)))
            upper, lower = drawn[:len(band)], drawn[len(band):][::-1]
            for (ux, uy), (lx, ly), (x, least, greatest) in zip(upper, lower, band):
                if abs(ux - x) > 0.011 or abs(lx - x) > 0.011:
                    fail("%s: a band column at x %g, expected %g" % (name, ux, x))
                pairs.append((greatest, uy))
                pairs.append((least, ly))
        if not pairs:
            continue
        for v, y in pairs:
            if not top - 0.011 <= y <= bottom + 0.011:
                fail("%s: a point at y %g outside the plot area" % (name, y))
        inside = [(v, y) for v, y in pairs if top + 0.02 < y < bottom - 0.02]
        if len(set(v for v, _ in inside)) < 2:
            continue
        y0, slope, error = affine([v for v, _ in inside], [y for _, y in inside])
        if error > 0.011 or slope >= 0:
            fail("%s: vertical positions are not a decreasing affine function of the value" % name)
        for v, y in pairs:
            free = y0 + slope * v
            held = max(top, min(bottom, free))
            if abs(held - y) > 0.025 + 1e-9 * abs(free):
                fail("%s: the value %r is drawn at y %g, expected %g" % (name, v, y, held))
        # The markers a value beyond the edge needs; within printing's reach
        # of an edge either way is right.
        required, optional = [], []

        def beyond(x, v, high):
            free = y0 + slope * v
            past = top - free if high else free - bottom
            if past > 0.02:
                required.append((round(x, 2), high))
            elif past > -0.02:
                optional.append((round(x, 2), high))

        for run in ([] if bands else runs):
            for x, v in run:
                beyond(x, v, True)
                beyond(x, v, False)
        for band in bands:
            for x, least, greatest in band:
                beyond(x, greatest, True)
                beyond(x, least, False)
        markers = []
        for m in panel.iter(SVG + "polygon"):
            if m.get("class") == "clipped":
                (x, y) = points_of(m)[0]
                if abs(y - top) > 0.011 and abs(y - bottom) > 0.011:
                    fail("%s: a clipped marker at y %g, not at an edge" % (name, y))
                markers.append((round(x, 2), abs(y - top) <= 0.011))
        if len(set(markers)) != len(markers) or not set(required) <= set(markers) <= set(required) | set(optional):
            fail("%s: %d clipped markers where %d values lie beyond the scale (%s)"
                 % (name, len(markers), len(required), sorted(set(required) ^ set(markers))[:5]))

        saturated = kind == "FisherZ"
        full = sorted(v for v, s in zip(values, short)
                      if not s and math.isfinite(v) and not (saturated and abs(v) > 18.72))
        if len(full) >= 20:
            p1, p99 = full[int(0.01 * (len(full) - 1))], full[int(0.99 * (len(full) - 1))]
            span = (bottom - top) / -slope
            if p99 > p1 and span > 16 * (p99 - p1):
                fail("%s: the plot spans %g for values mostly within %g: a few set its scale" % (name, span, p99 - p1))
            for v in full:
                if p1 <= v <= p99 and not top - 0.011 <= y0 + slope * v <= bottom + 0.011:
                    fail("%s: the value %r, within the bulk, is clipped" % (name, v))

        shaded = [(float(r.get("x")), float(r.get("x")) + float(r.get("width")))
                  for r in panel.iter(SVG + "rect") if r.get("class") == "short-windows"]
        for k in range(positions):
            x = left + (k + 0.5) * step
            on = any(a - 0.011 <= x <= b + 0.011 for a, b in shaded)
            if math.isfinite(values[k]) and on != short[k]:
                fail("%s: row %d (a window of %d usable pairs) is %s" % (
                    name, row_at(k), usable[row_at(k)], "shaded" if on else "not shaded"))
            if not short[k] and any(a + 0.011 < x < b - 0.011 for a, b in shaded):
                fail("%s: a shaded rect covers row %d, whose window is full" % (name, row_at(k)))
        for a, b in shaded:
            if not any(short[k] and math.isfinite(values[k]) and a <= left + (k + 0.5) * step <= b
                       for k in range(positions)):
                fail("%s: a shaded rect from %g to %g holds no short window with a value" % (name, a, b))

        ticks = sorted((t for t in panel.iter(SVG + "text") if t.get("class") == "x-tick"), key=lambda t: float(t.get("x")))
        # Dated rows (every label YYYY-MM-DD) get ticks on the first row of
        # a month, when two or more such rows are charted.
        charted_months = [month_of(labels[row_at(k)]) for k in range(positions)] if labelled else []
        dated = labelled and all(charted_months) and len(set(charted_months)) > 2
        if not ticks:
            fail("%s: no tick labels" % name)
        previous = None
        for t in ticks:
            l, r = text_box(t)
            if l < 0 or r > width:
                fail("%s: the tick %r runs off the chart" % (name, text_of(t)))
            if previous is not None and l < previous:
                fail("%s: the tick %r overlaps the one before it" % (name, text_of(t)))
            previous = r
            k = round((float(t.get("x")) - left) / step - 0.5)
            if not 0 <= k < positions or abs(left + (k + 0.5) * step - float(t.get("x"))) > 0.011:
                fail("%s: the tick %r stands at no position" % (name, text_of(t)))
            row = row_at(k)
            shown = text_of(t)
            if labelled and not matches_label(shown, labels[row]):
                fail("%s: the tick %r is not the label %r of the row under it" % (name, shown, labels[row]))
            if dated:
                t = t_begin + k
                previous_month = month_of(labels[row_at(k - 1) if k > 0 else (count - t if newest_first else t - 1)]) \
                    if t > 0 else None
                if month_of(labels[row]) == previous_month or (previous_month is None and labels[row][8:10] != "01"):
                    fail("%s: the date tick %r does not begin a month" % (name, shown))
            if not labelled and shown != str(row):
                fail("%s: the tick %r stands at row %d" % (name, shown, row))
    print("check_svg: %d panels agree with %d rows of the CSV (%d charted)" % (len(panels), count, positions))


BLUE, WHITE, RED = (33, 102, 172), (247, 247, 247), (178, 24, 43)


def colour(v, low, high, diverging):
    t = max(0.0, min(1.0, (v - low) / (high - low)))

    def mix(a, b, s):
        return tuple(a[i] + (b[i] - a[i]) * s for i in range(3))

    if not diverging:
        return mix(WHITE, BLUE, t)
    return mix(BLUE, WHITE, 2 * t) if t < 0.5 else mix(WHITE, RED, 2 * t - 1)


def check_heatmap(args):
    chart, table_path = args
    root, width = read_chart(chart)
    with open(table_path, newline="", encoding="utf-8") as f:
        table = list(csv.reader(f))
    header, rows = table[0], table[1:]
    against = header[0] == "column"
    if against:
        outputs = header[1:]
        names = [r[0] for r in rows]
        matrices = {o: [[r[1 + i]] for r in rows] for i, o in enumerate(outputs)}
        column_names = None
    else:
        column_names = header[2:]
        outputs = []
        matrices = {}
        for r in rows:
            if r[0] not in matrices:
                outputs.append(r[0])
                matrices[r[0]] = []
            matrices[r[0]].append(r[2:])
        names = column_names
    panels = [g for g in root.iter(SVG + "g") if g.get("class") == "panel"]
    if [p.get("id") for p in panels] != outputs:
        fail("panels %s, expected %s" % ([p.get("id") for p in panels], outputs))
    for panel, output in zip(panels, outputs):
        matrix = matrices[output]
        legends = [g for g in panel.iter(SVG + "g") if g.get("class") == "legend"]
        if len(legends) != 1:
            fail("%s: %d legends" % (output, len(legends)))
        legend = legends[0]
        low, high = float(legend.get("data-low")), float(legend.get("data-high"))
        diverging = legend.get("data-diverging") == "1"
        bars = [r for r in legend.iter(SVG + "rect") if r.get("class") == "legend-bar"]
        if len(bars) != 1 or len([t for t in legend.iter(SVG + "text")]) < 3:
            fail("%s: the legend has no bar or too few ticks" % output)
        cells = [r for r in panel.iter(SVG + "rect") if r.get("class") == "cell"]
        if len(cells) != len(matrix) * len(matrix[0]):
            fail("%s: %d squares, expected %d" % (output, len(cells), len(matrix) * len(matrix[0])))
        rightmost = 0
        for c in cells:
            r, j = int(c.get("data-row")), int(c.get("data-column"))
            text = matrix[r][j]
            shown = c.get("data-value")
            if (text or "nan") != shown:
                fail("%s: square %d,%d holds %s, the CSV %r" % (output, r, j, shown, text))
            fill = c.get("fill")
            if not text:
                if fill != "#bdbdbd":
                    fail("%s: the NaN square %d,%d is %s, not grey" % (output, r, j, fill))
            else:
                expected = colour(float(text), low, high, diverging)
                got = tuple(int(fill[i:i + 2], 16) for i in (1, 3, 5))
                if max(abs(a - b) for a, b in zip(got, expected)) > 1.01:
                    fail("%s: square %d,%d of %s is %s, expected %s" % (output, r, j, text, fill, expected))
            rightmost = max(rightmost, float(c.get("x")) + float(c.get("width")))
        if float(bars[0].get("x")) < rightmost:
            fail("%s: the legend overlaps the squares" % output)
        row_names = [text_of(t) for t in panel.iter(SVG + "text") if t.get("class") == "row-name"]
        shown_columns = [text_of(t) for t in panel.iter(SVG + "text") if t.get("class") == "column-name"]
        every = max(1, math.ceil(len(names) / max(1, len(row_names))))
        if row_names != names[::every]:
            fail("%s: row names %s, expected %s" % (output, row_names, names[::every]))
        if not against and shown_columns != column_names[::every]:
            fail("%s: column names %s, expected %s" % (output, shown_columns, column_names[::every]))
        if against and len(shown_columns) != 1:
            fail("%s: %d column names, expected the one column against the others" % (output, len(shown_columns)))
    print("check_svg: %d heatmap panels agree with the CSV" % len(panels))


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "--heatmap":
        check_heatmap(sys.argv[2:])
    elif len(sys.argv) >= 4:
        check_rolling(sys.argv[1:])
    else:
        fail(__doc__.split("\n\n")[1])


main()
