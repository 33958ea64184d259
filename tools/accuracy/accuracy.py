#!/usr/bin/python3
"""Accuracy of every output of every export against its exact value.

    accuracy.py measure [--seed S] [--windows N] [--jobs J]
        prints, per export and output and per range of the exact value,
        the number of windows, the largest and the median relative error
    accuracy.py publish [--seed S] [--windows N] [--jobs J] [--claims CSV] [--chart SVG]
        measures and writes the claims (docs/accuracy.csv) and the chart of
        the significance outputs (docs/significance-accuracy.svg)
    accuracy.py check [--seed S] [--windows N] [--jobs J] [--claims CSV]
        measures a held-out sample (4,000 windows of another seed) and exits
        with 1 when a window breaks a claim, or when an output has no claim
        over n = 6 to 1,000 (6 to 49 for Kendall's ExactSignificance, which
        exists only there)

publish measures 300,000 windows by default (a few minutes on 7 cores);
--dump FILE keeps every result, and --records FILE publishes or prints
from such a file without measuring again. measure and publish --only OUTPUT,...
measure those outputs alone, and publish then publishes them alone: their rows of the claims are replaced,
every other row is kept as it is, and the chart is not drawn; --exports EXPORT,... does the same for
exports (PearsonRunning: Pearson's running mode of the engine, against the coefficient of the exact sums
without TINY).

Kendall's TieCorrectedZ, TieCorrectedSignificance and ExactSignificance are
the engine's statistics (engine outputs 100 to 102), not the library's; they
come from the engine's DuostatWindow (DUOSTAT_ENGINE_LIBRARY, or
build/native/bin/libduostat_engine.so).

Windows come from windows.py, exact values from exact.py, the library's
values from the built native library (DUOSTAT_LIBRARY, or
build/native/bin/libduostat.so). Needs numpy and mpmath (Debian's
/usr/bin/python3 with python3-numpy and python3-mpmath).

The relative error of a result x against the exact value v is |x - v| / |v|;
against v = 0 it is 0 when x is 0 and infinite otherwise, and a result that
is NaN or infinite where v is finite has an infinite error. Outputs whose
exact value does not exist (a 0/0) are left out.
"""

import argparse
import bisect
import csv
import functools
import math
import multiprocessing
import os
import statistics
import sys

import mpmath

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import exact  # noqa: E402
import windows  # noqa: E402
from library import ROOT, Library  # noqa: E402

PUBLISH_SEED = 20261223
CHECK_SEED = 77001
COLUMNS = ["export", "output", "n_min", "n_max", "abs_value_min", "abs_value_max", "max_relative_error"]

# A range of the exact value needs this many windows to carry a claim of its own.
MIN_WINDOWS = 50
# Claims are this multiple of the largest error measured, to two digits.
MARGIN = 2.5
EXACT_OUTPUTS = ("SquaredRankDiffSum", "ExpectedSquaredRankDiffSum")
# Probabilities: how well conditioned they are depends on n as well as on
# the value.
PROBABILITY_OUTPUTS = ("Significance", "TieCorrectedSignificance", "ExactSignificance")
N_BANDS = [(6, 10), (11, 15), (16, 20), (21, 30), (31, 50), (51, 70), (71, 100), (101, 150), (151, 200),
           (201, 500), (501, 1000)]
# A narrower range of n claims nothing looser than this: where the error
# changes by orders of magnitude within the range, a bound is not worth having.
N_BAND_LARGEST_CLAIM = 1e-6

_SMALL = ([1e-300, 1e-200, 1e-190, 1e-185, 1e-180, 1e-175, 1e-170, 1e-160, 1e-100, 1e-50, 1e-30, 1e-20]
          + [10.0**-k for k in range(19, 0, -1)])
EDGES = {
    "Coefficient": _SMALL + [1.0],
    "FisherZ": _SMALL + [1.0, 2.0, 4.0, 8.0, 12.0, 14.0, 16.0, 17.0, 18.0, 19.0, 20.0, 22.0, 24.0],
    "Significance": [1e-300, 1e-250, 1e-200, 1e-150, 1e-100, 1e-70, 1e-50, 1e-30, 1e-20, 1e-15,
                     1e-10, 1e-7, 1e-5, 1e-3, 1e-2, 0.1, 0.5, 0.9, 0.99, 0.999, 0.9999, 0.99999,
                     0.999999, 1.0],
    "NormalScore": _SMALL + [1.0, 2.0, 5.0, 10.0, 20.0, 50.0, 100.0],
    "SquaredRankDiffZ": _SMALL + [1.0, 2.0, 5.0, 10.0, 20.0, 50.0, 100.0],
    "TieCorrectedZ": _SMALL + [1.0, 2.0, 5.0, 10.0, 20.0, 50.0, 100.0],
    "SquaredRankDiffSum": [0.25, 1.0, 1e3, 1e6, 1e9, 1e12],
    "ExpectedSquaredRankDiffSum": [1.0, 1e3, 1e6, 1e9, 1e12],
}

EDGES["TieCorrectedSignificance"] = EDGES["ExactSignificance"] = EDGES["Significance"]

_library = None
_only = None  # the outputs measured, or None for all
_exports = None  # the exports measured, or None for all


def _start_worker(only=None, exports=None):
    global _library, _only, _exports
    _library = Library()
    _only = only
    _exports = exports
    mpmath.mp.dps = exact.PRECISION


def relative_error(result, value):
    if not math.isfinite(result):
        return math.inf
    if value == 0:
        return 0.0 if result == 0 else math.inf
    return float(abs(mpmath.mpf(result) - value) / abs(value))


def _log10_abs(value):
    return -math.inf if value == 0 else float(mpmath.log10(abs(value)))


def measure_window(job):
    """Records (export, output, n, kind, log10 |exact|, relative error) of one window."""
    seed, index = job
    kind, _, x, y = windows.window(seed, index)
    records = []
    for export, function in exact.MEASURES.items():
        if _exports is not None and export not in _exports:
            continue
        outputs = [o for o in exact.OUTPUTS[export] if _only is None or o in _only]
        if not outputs:
            continue
        values = function(x, y)
        results = _library.outputs(export, x, y, outputs)
        for output in outputs:
            value = values[output]
            if value is None:
                continue
            records.append((export, output, len(x), kind, _log10_abs(value),
                            relative_error(results[output], value)))
    return records


def measure(seed, count, jobs, only=None, exports=None):
    tasks = [(seed, index) for index in range(count)]
    records = []
    with multiprocessing.Pool(jobs, initializer=_start_worker, initargs=(only, exports)) as pool:
        for window_records in pool.imap_unordered(measure_window, tasks, chunksize=8):
            records.extend(window_records)
    return records


@functools.lru_cache(maxsize=None)
def _logs(edges):
    return [math.log10(e) for e in edges]


def _band_of(log_value, edges):
    """Index of the range [edges[i], edges[i + 1]) holding the value; the top edge
    belongs to the last range; -1 for an exact 0, None outside the edges."""
    if log_value == -math.inf:
        return -1
    logs = _logs(tuple(edges))
    if log_value < logs[0] - 1e-12 or log_value > logs[-1] + 1e-12:
        return None
    return min(max(bisect.bisect_right(logs, log_value + 1e-12) - 1, 0), len(edges) - 2)


class Band:
    """A range [low, high] of the exact value, the errors measured in it, and
    whether it carries a claim."""

    def __init__(self, low, high, errors, claim=False):
        self.low, self.high, self.errors, self.claim = low, high, list(errors), claim

    @property
    def worst(self):
        return max(self.errors) if self.errors else 0.0


def _bound(worst):
    """MARGIN times the largest error, rounded up to two significant digits."""
    if worst == 0:
        return 0.0
    value = MARGIN * worst
    digits = 1 - math.floor(math.log10(value))
    return math.ceil(value * 10**digits) / 10**digits


def _bands(entries, edges, spoilt_elsewhere=()):
    """Ranges of the exact value over which one bound holds.

    The fine ranges of `edges` are taken in order. A range where some result
    is not finite, or wrong by 100 % or more, gets no claim, and neither do
    the ranges next to it (sharing an edge, or with an edge within a factor
    of 1.2): the conditioning that spoils a range reaches into its
    neighbours. Ranges with fewer than MIN_WINDOWS windows get no claim.
    Neighbouring claimable ranges whose largest errors are within a factor
    of 2 are joined."""
    fine = [Band(edges[i], edges[i + 1], []) for i in range(len(edges) - 1)]
    for n, log_value, error in entries:
        i = _band_of(log_value, edges)
        if i is not None and i >= 0:
            fine[i].errors.append(error)
    spoilt = [b for b in fine if b.errors and not b.worst < 1.0]
    spoilt += [b for b in fine if (b.low, b.high) in spoilt_elsewhere and b not in spoilt]

    def near_spoilt(band):
        return any(b is not band and band.low <= 1.2 * b.high and b.low <= 1.2 * band.high
                   for b in spoilt)

    result, run = [], []
    for band in fine:
        band.claim = (bool(band.errors) and band not in spoilt and not near_spoilt(band)
                      and len(band.errors) >= MIN_WINDOWS)
        if band.claim:
            if run and run[-1].high == band.low and _close(run[-1].worst, band.worst):
                run[-1] = Band(run[-1].low, band.high, run[-1].errors + band.errors, claim=True)
            else:
                run.append(band)
        elif band.errors:
            result.extend(run)
            run = []
            result.append(band)
    result.extend(run)
    return sorted(result, key=lambda b: b.low)


def _close(a, b):
    return (a == 0 and b == 0) or (min(a, b) > 0 and max(a, b) <= 2 * min(a, b))


def claims(records, only=None, exports=None):
    """Rows of docs/accuracy.csv and the per-range summary that they rest on.

    Every output gets rows over n = 6 to 1000 (its whole range, exact.n_range);
    a narrower range of n gets a row of its own where its bound is less than
    half of every full-range row over the same values, or where no full-range
    row covers them, and is at most N_BAND_LARGEST_CLAIM."""
    rows, summary = [], []
    by_output = {}
    for export, output, n, kind, log_value, error in records:
        by_output.setdefault((export, output), []).append((n, log_value, error))
    for export, outputs in exact.OUTPUTS.items():
        if exports is not None and export not in exports:
            continue
        for output in outputs:
            if only is not None and output not in only:
                continue
            entries = by_output.get((export, output), [])
            edges = EDGES[output]
            full = []
            spoilt_everywhere = set()
            whole = exact.n_range(output)
            bands_of_n = [(lo, min(hi, whole[1])) for lo, hi in N_BANDS if lo <= whole[1]]
            for n_min, n_max in [whole] + [b for b in bands_of_n if b != whole]:
                part = [entry for entry in entries if n_min <= entry[0] <= n_max]
                part_zero = [e for n, lv, e in part if lv == -math.inf]
                bands = _bands(part, edges, spoilt_everywhere)
                if (n_min, n_max) == whole and output not in PROBABILITY_OUTPUTS:
                    # the conditioning of these outputs depends on the value
                    # alone: what spoils a range for some n spoils it for all
                    spoilt_everywhere = {(b.low, b.high) for b in bands if b.errors and not b.worst < 1.0}
                if part_zero:
                    exact_zeros = len(part_zero) >= MIN_WINDOWS and max(part_zero) == 0
                    bands.insert(0, Band(0.0, 0.0, part_zero, claim=exact_zeros))
                for band in bands:
                    # no error at all is claimed only where it holds by
                    # construction: exact zeros, and the outputs that are exact
                    claimable = band.claim and not (band.worst == 0 and band.low > 0
                                                    and output not in EXACT_OUTPUTS)
                    bound = _bound(band.worst) if claimable else None
                    if (n_min, n_max) != whole:
                        covering = [b for lo, hi, b in full if lo <= band.high and band.low <= hi]
                        if not claimable or (covering and not bound < 0.5 * min(covering)):
                            continue
                        if bound > N_BAND_LARGEST_CLAIM:
                            continue
                    summary.append({
                        "export": export, "output": output, "n_min": n_min, "n_max": n_max,
                        "low": band.low, "high": band.high, "windows": len(band.errors),
                        "worst": band.worst, "median": statistics.median(band.errors), "claim": bound,
                    })
                    if not claimable:
                        continue
                    if (n_min, n_max) == whole:
                        full.append((band.low, band.high, bound))
                    rows.append([export, output, n_min, n_max, band.low, band.high, bound])
    return rows, summary


def _fmt(value):
    if value == 0:
        return "0"
    return f"{value:.7g}" if 0.9 < value < 1 else f"{value:.3g}"


def print_summary(summary, out=sys.stdout):
    print(f"{'export':9} {'output':27} {'n':>9} {'|exact| from':>12} {'to':>8} {'windows':>8} "
          f"{'largest':>9} {'median':>9} {'claim':>9}", file=out)
    for s in summary:
        claim = "none" if s["claim"] is None else _fmt(s["claim"])
        print(f"{s['export']:9} {s['output']:27} {s['n_min']:>4}-{s['n_max']:<4} {_fmt(s['low']):>12} "
              f"{_fmt(s['high']):>8} {s['windows']:>8} {_fmt(s['worst']):>9} {_fmt(s['median']):>9} "
              f"{claim:>9}", file=out)


def write_claims(rows, path):
    with open(path, "w", newline="") as f:
        writer = csv.writer(f, lineterminator="\n")
        writer.writerow(COLUMNS)
        for row in rows:
            writer.writerow([row[0], row[1], row[2], row[3], repr(float(row[4])), repr(float(row[5])),
                             repr(float(row[6]))])


def _in_order(rows):
    """Claim rows in the order claims() makes them: by export and output as
    exact.OUTPUTS lists them, each output's rows as they were."""
    order = [(e, o) for e, outputs in exact.OUTPUTS.items() for o in outputs]
    return sorted(rows, key=lambda row: order.index((row[0], row[1])))


def read_claims(path):
    with open(path, newline="") as f:
        reader = csv.DictReader(f)
        if reader.fieldnames != COLUMNS:
            raise SystemExit(f"accuracy: {path}: columns must be {','.join(COLUMNS)}")
        return [{"export": r["export"], "output": r["output"], "n_min": int(r["n_min"]),
                 "n_max": int(r["n_max"]), "low": float(r["abs_value_min"]),
                 "high": float(r["abs_value_max"]), "bound": float(r["max_relative_error"])}
                for r in reader]


def check(records, claimed):
    """Messages for every broken claim and every output without a full claim."""
    problems = []
    for export, outputs in exact.OUTPUTS.items():
        for output in outputs:
            n_min, n_max = exact.n_range(output)
            if not any(c["export"] == export and c["output"] == output and c["n_min"] <= n_min
                       and c["n_max"] >= n_max for c in claimed):
                problems.append(f"{export} {output}: no claim covers n = {n_min} to {n_max}")
    broken = {}
    for export, output, n, kind, log_value, error in records:
        for c in claimed:
            if c["export"] != export or c["output"] != output or not c["n_min"] <= n <= c["n_max"]:
                continue
            low = -math.inf if c["low"] == 0 else math.log10(c["low"])
            high = -math.inf if c["high"] == 0 else math.log10(c["high"])
            if not low <= log_value <= high:
                continue
            if not error <= c["bound"]:
                key = (export, output, c["n_min"], c["n_max"], c["low"], c["high"], c["bound"])
                worst = broken.get(key)
                if worst is None or error > worst[0]:
                    broken[key] = (error, n, kind, log_value)
    for key, (error, n, kind, log_value) in sorted(broken.items()):
        export, output, n_min, n_max, low, high, bound = key
        problems.append(f"{export} {output} n {n_min}-{n_max} |v| {low:g}-{high:g}: error {error:.3g} "
                        f"above the claimed {bound:g} (n = {n}, {kind}, |v| = 1e{log_value:.1f})")
    return problems


# --- the chart ---------------------------------------------------------------

def _svg_chart(records, rows, path):
    """Relative error of each Significance output against its exact value, log-log."""
    exports = ["Pearson", "Spearman", "Kendall"]
    colours = {"Pearson": "#1f77b4", "Spearman": "#2ca02c", "Kendall": "#d62728"}
    floor = -18.0
    width, panel_height, left, right, top, gap = 760, 230, 70, 20, 40, 60
    height = top + len(exports) * (panel_height + gap)
    x_min, x_max = -300.0, 0.0
    y_min, y_max = floor, 0.0
    plot_width = width - left - right

    def sx(v):
        return left + (v - x_min) / (x_max - x_min) * plot_width

    out = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" '
           f'viewBox="0 0 {width} {height}" font-family="sans-serif" font-size="11">',
           f'<rect width="{width}" height="{height}" fill="white"/>',
           f'<text x="{width / 2}" y="20" text-anchor="middle" font-size="14">Relative error of '
           f'Significance against the exact probability</text>']
    for p, export in enumerate(exports):
        y0 = top + p * (panel_height + gap)

        def sy(v):
            return y0 + (y_max - v) / (y_max - y_min) * panel_height

        out.append(f'<rect x="{left}" y="{y0}" width="{plot_width}" height="{panel_height}" '
                   f'fill="none" stroke="#444"/>')
        for tick in range(0, -301, -50):
            out.append(f'<line x1="{sx(tick):.1f}" y1="{y0}" x2="{sx(tick):.1f}" y2="{y0 + panel_height}" '
                       f'stroke="#ddd"/>')
            out.append(f'<text x="{sx(tick):.1f}" y="{y0 + panel_height + 14}" text-anchor="middle">'
                       f'{"1" if tick == 0 else f"1e{tick}"}</text>')
        for tick in range(0, -19, -3):
            out.append(f'<line x1="{left}" y1="{sy(tick):.1f}" x2="{left + plot_width}" y2="{sy(tick):.1f}" '
                       f'stroke="#ddd"/>')
            label = "1" if tick == 0 else f"1e{tick}"
            if tick == -18:
                label = "0"
            out.append(f'<text x="{left - 6}" y="{sy(tick) + 4:.1f}" text-anchor="end">{label}</text>')
        out.append(f'<text x="{left + 8}" y="{y0 + 16}" font-size="13" fill="{colours[export]}">'
                   f'{export}</text>')
        out.append(f'<text x="{left + plot_width / 2}" y="{y0 + panel_height + 30}" text-anchor="middle">'
                   f'exact probability (log scale)</text>')
        out.append(f'<text transform="translate({left - 48},{y0 + panel_height / 2}) rotate(-90)" '
                   f'text-anchor="middle">relative error</text>')
        # one dot per 3 x 3 pixels and shade (small windows light, large ones
        # dark), drawn as zero-length strokes with round caps
        seen = set()
        points = {True: [], False: []}
        for e, output, n, kind, log_value, error in records:
            if e != export or output != "Significance" or not math.isfinite(log_value):
                continue
            if log_value < x_min:
                continue
            if not math.isfinite(error):
                ly = y_max
            else:
                ly = floor if error == 0 else max(floor, min(y_max, math.log10(error)))
            small = n <= 50
            cx, cy = round(sx(log_value) / 3) * 3, round(sy(ly) / 3) * 3
            if (cx, cy, small) in seen:
                continue
            seen.add((cx, cy, small))
            points[small].append(f"M{cx} {cy}h0")
        for small, opacity in ((True, 0.3), (False, 0.8)):
            out.append(f'<path d="{"".join(points[small])}" stroke="{colours[export]}" '
                       f'stroke-opacity="{opacity}" stroke-width="3" stroke-linecap="round" fill="none"/>')
        # the claims over n = 6 to 1000, as steps
        for row in rows:
            if row[0] != export or row[1] != "Significance" or row[2] != 6 or row[3] != 1000:
                continue
            low = max(x_min, math.log10(row[4])) if row[4] > 0 else x_min
            high = math.log10(row[5])
            level = floor if row[6] == 0 else max(floor, math.log10(row[6]))
            out.append(f'<line x1="{sx(low):.1f}" y1="{sy(level):.1f}" x2="{sx(high):.1f}" '
                       f'y2="{sy(level):.1f}" stroke="black" stroke-width="1.5"/>')
        out.append(f'<text x="{left + plot_width - 6}" y="{y0 + 16}" text-anchor="end">dots: windows, '
                   f'light n &#8804; 50, dark n &gt; 50 (errors of 1 or more at the top)</text>')
        out.append(f'<text x="{left + plot_width - 6}" y="{y0 + 30}" text-anchor="end">black: the claim '
                   f'over n = 6 to 1000</text>')
    out.append("</svg>")
    with open(path, "w") as f:
        f.write("\n".join(out) + "\n")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("mode", choices=["measure", "publish", "check"])
    parser.add_argument("--seed", type=int)
    parser.add_argument("--windows", type=int)
    parser.add_argument("--jobs", type=int, default=min(4, os.cpu_count() or 1))
    parser.add_argument("--claims", default=os.path.join(ROOT, "docs", "accuracy.csv"))
    parser.add_argument("--chart", default=os.path.join(ROOT, "docs", "significance-accuracy.svg"))
    parser.add_argument("--dump", help="also write every result (tab-separated) to this file")
    parser.add_argument("--records", help="take the results from a file written by --dump instead of measuring")
    parser.add_argument("--exports", help="measure (and publish: replace the claims of) these exports alone "
                        "(comma-separated, as the claims name them)")
    parser.add_argument("--only", help="measure (and publish: replace the claims of) these outputs alone "
                        "(comma-separated names)")
    args = parser.parse_args()
    only = None
    if args.only:
        if args.mode == "check":
            raise SystemExit("accuracy: the check judges every output")
        only = set(args.only.split(","))
        known = {o for outputs in exact.OUTPUTS.values() for o in outputs}
        if not only <= known:
            raise SystemExit(f"accuracy: unknown outputs {', '.join(sorted(only - known))}")
    exports = None
    if args.exports:
        if args.mode == "check":
            raise SystemExit("accuracy: the check judges every export")
        exports = set(args.exports.split(","))
        if not exports <= set(exact.MEASURES):
            raise SystemExit(f"accuracy: unknown exports {', '.join(sorted(exports - set(exact.MEASURES)))}")
    held_out = args.mode == "check"
    seed = args.seed if args.seed is not None else (CHECK_SEED if held_out else PUBLISH_SEED)
    count = args.windows or (4000 if held_out else 300000)
    if held_out and seed == PUBLISH_SEED:
        raise SystemExit("accuracy: the check needs windows of another seed than the claims")
    if args.records:
        with open(args.records) as f:
            records = [(e, o, int(n), k, float(lv), float(err))
                       for e, o, n, k, lv, err in (line.rstrip("\n").split("\t") for line in f)]
        print(f"{len(records)} results from {args.records}")
    else:
        Library()  # fail early when the library is missing
        records = measure(seed, count, args.jobs, only, exports)
        print(f"{count} windows of seed {seed}: {len(records)} results")
    if args.dump:
        with open(args.dump, "w") as f:
            for record in records:
                f.write("\t".join(str(v) for v in record) + "\n")
    if args.mode == "check":
        problems = check(records, read_claims(args.claims))
        for problem in problems:
            print("BROKEN " + problem)
        claimed = read_claims(args.claims)
        print(f"{len(claimed)} claims of {args.claims} checked: "
              f"{'all hold' if not problems else f'{len(problems)} broken'}")
        return 1 if problems else 0
    rows, summary = claims(records, only, exports)
    print_summary(summary)
    if args.mode == "publish" and (only is not None or exports is not None):
        def replaced(c):
            return ((only is None or c["output"] in only)
                    and (exports is None or c["export"] in exports))

        kept = [[c["export"], c["output"], c["n_min"], c["n_max"], c["low"], c["high"], c["bound"]]
                for c in read_claims(args.claims) if not replaced(c)]
        write_claims(_in_order(kept + rows), args.claims)
        named = sorted(only or []) + sorted(exports or [])
        print(f"replaced the claims of {', '.join(named)} in {args.claims} ({len(rows)} rows)")
    elif args.mode == "publish":
        os.makedirs(os.path.dirname(args.claims), exist_ok=True)
        write_claims(rows, args.claims)
        _svg_chart(records, rows, args.chart)
        print(f"wrote {len(rows)} claims to {args.claims} and the chart to {args.chart}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
