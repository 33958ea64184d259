#!/usr/bin/env python3
"""Turns a Google Benchmark JSON run of duostat_bench into ratio tables.

Each export is set against the reference loop timed in the same run:
Kendall as the reference's time over the export's (a speed-up), Pearson and
Spearman as the export's time over the reference's (a cost factor)."""
import json
import sys


def load(path):
    times = {}
    for b in json.load(open(path))["benchmarks"]:
        if b.get("run_type") == "aggregate" and b.get("aggregate_name") != "median":
            continue
        parts = b["run_name"].split("/")
        fields = dict(p.split(":", 1) for p in parts[1:])
        key = (parts[0], int(fields["n"]), int(fields["output"]), int(fields["data"]), int(fields["flags"]))
        times[key] = b["real_time"]
    return times


def by_data(t, sizes, name, title, speedup):
    """One row per size, one column per kind of data, output 0, both forward:
    the reference's time over the export's (speedup) or the inverse."""
    print(title + "\n")
    print("| n | normal | ties |\n|---:|---:|---:|")
    for n in sizes:
        cells = []
        for d in (0, 1):
            ref, ex = t.get(("Ref" + name, n, 0, d, 3)), t.get((name, n, 0, d, 3))
            cells.append(("-" if not (ref and ex) else f"{ref / ex:.1f}x" if speedup else f"{ex / ref:.2f}"))
        print(f"| {n} | " + " | ".join(cells) + " |")


def main(path):
    t = load(path)
    sizes = sorted({k[1] for k in t})

    by_data(t, sizes, "Kendall", "Kendall, speed-up over the branching pair loop (output 0, both forward):", True)

    print("\nPearson, time over the plain two-pass loop (normal data; flags x,y: 1 forward, 0 backward):\n")
    print("| n | output 0, 1,1 | 0,0 | 1,0 | 0,1 | output 2, 1,1 |\n|---:|---:|---:|---:|---:|---:|")
    for n in sizes:
        ref = t.get(("RefPearson", n, 0, 0, 3))
        cells = []
        for output, flags in ((0, 3), (0, 0), (0, 1), (0, 2), (2, 3)):
            ex = t.get(("Pearson", n, output, 0, flags))
            cells.append(f"{ex / ref:.2f}" if ref and ex else "-")
        print(f"| {n} | " + " | ".join(cells) + " |")

    print()
    by_data(t, sizes, "Spearman", "Spearman, time over a std::sort ranking (output 0, both forward):", False)


if __name__ == "__main__":
    main(sys.argv[1])
