#!/usr/bin/env python3
"""Turns a Google Benchmark JSON run of duostat_bench into ratio tables.

Each export is set against the reference loops timed in the same run, as the
export's time over the reference's: below 1 the export is the faster. One set
of tables per mode: sliding (the window moves one value per call) and
rotating (the calls go round 2,000 windows)."""
import json
import sys

MODES = ((0, "sliding window"), (1, "rotating over 2,000 windows"))


def load(path):
    times = {}
    with open(path) as f:
        for b in json.load(f)["benchmarks"]:
            if b.get("run_type") == "aggregate" and b.get("aggregate_name") != "median":
                continue
            parts = b["run_name"].split("/")
            fields = dict(p.split(":", 1) for p in parts[1:])
            if "ranks" in fields:  # the inversions of ranks: keyed by n and ranks
                times[(parts[0], int(fields["n"]), int(fields["ranks"]))] = b["real_time"]
                continue
            key = (parts[0], int(fields["n"]), int(fields["output"]), int(fields["data"]), int(fields["flags"]),
                   int(fields.get("mode", 0)))
            times[key] = b["real_time"]
    return times


def ratio(export, reference):
    if not (export and reference):
        return "-"
    r = export / reference
    return f"{r:.2f}" if r >= 0.1 else f"{r:.2g}"


def table(title, header, rows):
    if not rows:  # nothing of it in this run
        return
    print(title + "\n")
    print("| n | " + " | ".join(header) + " |")
    print("|---:|" + "---:|" * len(header))
    for n, cells in rows:
        print(f"| {n} | " + " | ".join(cells) + " |")
    print()


def per_data(t, sizes, mode, columns):
    """Rows of ratios, both forward; `columns` lists (export, output,
    reference, reference output), each taken for normal data and for ties."""
    rows = []
    for n in sizes:
        cells = []
        for name, output, ref, ref_output in columns:
            for d in (0, 1):
                cells.append(ratio(t.get((name, n, output, d, 3, mode)), t.get((ref, n, ref_output, d, 3, mode))))
        rows.append((n, cells))
    return rows


def main(path):
    t = load(path)
    sizes = sorted({k[1] for k in t if k[0] in ("Pearson", "Kendall", "Spearman")})
    # The ways that a threshold chooses between, each called directly: the
    # later way's time over the earlier one's, around the threshold.
    crossovers = [
        ("KendallMerge", "KendallDirect",
         "Kendall's count by sorting, time over the direct pair loop, both called directly"),
        ("KendallRadixSorts", "KendallMergeSorts",
         "Kendall's radix sorts, time over its merge sorts, both called directly"),
        ("SpearmanBuckets", "SpearmanCounting",
         "Spearman's ranking by buckets, time over its ranking by counting, both called directly"),
    ]
    for mode, label in MODES:
        if not any(len(k) == 6 and k[5] == mode for k in t):
            continue
        print(f"## {label}\n")
        table(f"Kendall output 0, time over Knight's count and over the branching pair loop ({label}):",
              ["Knight normal", "Knight ties", "pair loop normal", "pair loop ties"],
              per_data(t, sizes, mode, [("Kendall", 0, "RefKendallKnight", 0), ("Kendall", 0, "RefKendall", 0)]))

        rows = []
        for n in sizes:
            ref = t.get(("RefPearson", n, 0, 0, 3, mode))
            rows.append((n, [ratio(t.get(("Pearson", n, output, 0, flags, mode)), ref)
                             for output, flags in ((0, 3), (0, 0), (0, 1), (0, 2), (2, 3))]))
        table(f"Pearson, time over the plain two-pass loop (normal data; flags x,y: 1 forward, 0 backward; {label}):",
              ["output 0, 1,1", "0,0", "1,0", "0,1", "output 2, 1,1"], rows)

        table(f"Spearman, time over a std::sort ranking (output 0) and over GSL's gsl_stats_spearman with "
              f"gsl_cdf_tdist_Q (output 2) ({label}):",
              ["std::sort normal", "std::sort ties", "GSL normal", "GSL ties"],
              per_data(t, sizes, mode, [("Spearman", 0, "RefSpearman", 0), ("Spearman", 2, "RefSpearmanGsl", 2)]))

        for later, earlier, title in crossovers:
            crossover_sizes = sorted({k[1] for k in t if k[0] == later and len(k) == 6})
            if crossover_sizes:
                table(f"{title} ({label}):", ["normal", "ties"],
                      per_data(t, crossover_sizes, mode, [(later, 0, earlier, 0)]))

    rank_cases = sorted({k[1:] for k in t if k[0] == "KendallRankTree" and len(k) == 3})
    if rank_cases:
        print("## the inversions of ranks\n")
        rows = {}
        for n, ranks in rank_cases:
            rows.setdefault(n, {})[ranks] = ratio(t.get(("KendallRankTree", n, ranks)),
                                                  t.get(("KendallRankMerge", n, ranks)))
        all_ranks = sorted({ranks for _, ranks in rank_cases})
        table("Kendall's tree of rank counts, time over a merge sort of the ranks, by distinct ranks (columns):",
              [str(r) for r in all_ranks], [(n, [cells.get(r, "-") for r in all_ranks]) for n, cells in rows.items()])


if __name__ == "__main__":
    main(sys.argv[1])
