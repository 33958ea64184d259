#!/usr/bin/python3
"""The library's outputs, and the engine's Kendall statistics, against
scipy.stats and R's cor.test on the same windows.

    compare_scipy_r.py [--seed S] [--windows N]

Draws windows as the accuracy tool does (windows.py), computes every output
with the built native library, the matching statistics with scipy.stats
(pearsonr, kendalltau, spearmanr) and, through Rscript, with R's cor.test
(methods "pearson", "kendall", "spearman", default arguments), and prints
the largest and the median relative difference |library - reference| /
|reference| per output and reference, for windows without ties and small
n (< 50), without ties and n >= 50, and with ties (unscaled and scaled by
1e100), and for the windows scaled by 1e-100. The engine's TieCorrectedZ and
TieCorrectedSignificance are set against R's z and p where R gives the
normal approximation (ties, or n >= 50) and against scipy's kendalltau with
method="asymptotic"; its ExactSignificance against R's p for n < 50 without
ties and scipy's method="exact". Windows drawn with |rho| > 0.99
are left out: their coefficients lie so close
to +-1 that the Fisher transforms and probabilities of any two programs
differ by their conditioning alone (see the accuracy claims).
Needs Debian's python3-scipy and r-base-core.
"""

import argparse
import math
import os
import statistics
import subprocess
import sys
import tempfile

import numpy
import scipy
import scipy.stats

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import windows  # noqa: E402
from library import Library  # noqa: E402

R_SCRIPT = r"""
args <- commandArgs(trailingOnly = TRUE)
lines <- readLines(args[1])
out <- file(args[2], "w")
f <- function(v) sprintf("%.17g", v)
for (line in lines) {
  v <- as.numeric(strsplit(line, " ")[[1]])
  n <- v[1]; x <- v[2:(n + 1)]; y <- v[(n + 2):(2 * n + 1)]
  p <- cor.test(x, y, method = "pearson")
  k <- suppressWarnings(cor.test(x, y, method = "kendall"))
  s <- suppressWarnings(cor.test(x, y, method = "spearman"))
  kz <- if (names(k$statistic) == "z") k$statistic else NA
  writeLines(paste(f(p$estimate), f(p$p.value), f(k$estimate), f(k$p.value), f(kz),
                   f(s$estimate), f(s$p.value), f(s$statistic)), out)
}
close(out)
"""


def relative(a, b):
    if not (math.isfinite(a) and math.isfinite(b)):
        return None
    if b == 0:
        return 0.0 if a == 0 else None
    return abs(a - b) / abs(b)


def run_r(cases):
    with tempfile.TemporaryDirectory() as folder:
        data = os.path.join(folder, "windows.txt")
        script = os.path.join(folder, "compare.R")
        result = os.path.join(folder, "result.txt")
        with open(data, "w") as f:
            for _, x, y in cases:
                f.write(" ".join([str(len(x))] + [repr(v) for v in x] + [repr(v) for v in y]) + "\n")
        with open(script, "w") as f:
            f.write(R_SCRIPT)
        subprocess.run(["Rscript", "--vanilla", script, data, result], check=True)
        version = subprocess.run(["Rscript", "--version"], capture_output=True, text=True)
        with open(result) as f:
            rows = [[float(v) if v != "NA" else math.nan for v in line.split()] for line in f]
    return rows, (version.stdout or version.stderr).strip()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--seed", type=int, default=31415)
    parser.add_argument("--windows", type=int, default=3000)
    args = parser.parse_args()
    library = Library()
    cases = []
    index = 0
    while len(cases) < args.windows:
        kind, rho, x, y = windows.window(args.seed, index)
        index += 1
        if abs(rho) > 0.99 or len(set(x)) < 2 or len(set(y)) < 2:
            continue
        cases.append((kind, x, y))
    r_rows, r_version = run_r(cases)
    table = {}

    def add(output, reference, group, a, b):
        d = relative(a, b)
        if d is not None:
            table.setdefault((output, reference, group), []).append((d, n, a, b))

    for (kind, x, y), r_row in zip(cases, r_rows):
        n = len(x)
        ties = len(set(x)) < n or len(set(y)) < n
        group = "ties" if ties else ("no ties, n < 50" if n < 50 else "no ties, n >= 50")
        if "x1e-100" in kind:
            group = "scaled by 1e-100"
        p = library.outputs("Pearson", x, y, ["Coefficient", "FisherZ", "Significance"])
        k = library.outputs("Kendall", x, y, ["Coefficient", "FisherZ", "Significance", "NormalScore",
                                              "TieCorrectedZ", "TieCorrectedSignificance", "ExactSignificance"])
        s = library.outputs("Spearman", x, y, ["Coefficient", "FisherZ", "Significance", "SquaredRankDiffSum"])
        sp = scipy.stats.pearsonr(x, y)
        sk = scipy.stats.kendalltau(x, y)
        ss = scipy.stats.spearmanr(x, y)
        rp, rpp, rk, rkp, rkz, rs, rsp, rss = r_row
        add("Pearson Coefficient", "scipy pearsonr", group, p["Coefficient"], sp[0])
        add("Pearson Coefficient", "R cor.test", group, p["Coefficient"], rp)
        add("Pearson FisherZ", "arctanh of scipy's r", group, p["FisherZ"], float(numpy.arctanh(sp[0])))
        add("Pearson Significance", "scipy pearsonr", group, p["Significance"], sp[1])
        add("Pearson Significance", "R cor.test", group, p["Significance"], rpp)
        add("Kendall Coefficient", "scipy kendalltau", group, k["Coefficient"], sk[0])
        add("Kendall Coefficient", "R cor.test", group, k["Coefficient"], rk)
        add("Kendall FisherZ", "arctanh of scipy's tau", group, k["FisherZ"], float(numpy.arctanh(sk[0])))
        add("Kendall Significance", "scipy kendalltau", group, k["Significance"], sk[1])
        add("Kendall Significance", "R cor.test", group, k["Significance"], rkp)
        add("Kendall NormalScore", "R cor.test z", group, k["NormalScore"], rkz)
        r_exact = n < 50 and not ties
        if not r_exact:
            add("Kendall TieCorrectedZ", "R cor.test z", group, k["TieCorrectedZ"], rkz)
            add("Kendall TieCorrectedSignificance", "R cor.test", group, k["TieCorrectedSignificance"], rkp)
        add("Kendall TieCorrectedSignificance", "scipy asymptotic", group, k["TieCorrectedSignificance"],
            scipy.stats.kendalltau(x, y, method="asymptotic")[1])
        if r_exact:
            add("Kendall ExactSignificance", "R cor.test", group, k["ExactSignificance"], rkp)
            add("Kendall ExactSignificance", "scipy exact", group, k["ExactSignificance"],
                scipy.stats.kendalltau(x, y, method="exact")[1])
        add("Spearman Coefficient", "scipy spearmanr", group, s["Coefficient"], ss[0])
        add("Spearman Coefficient", "R cor.test", group, s["Coefficient"], rs)
        add("Spearman FisherZ", "arctanh of scipy's rs", group, s["FisherZ"], float(numpy.arctanh(ss[0])))
        add("Spearman Significance", "scipy spearmanr", group, s["Significance"], ss[1])
        add("Spearman Significance", "R cor.test", group, s["Significance"], rsp)
        add("Spearman SquaredRankDiffSum", "R cor.test S", group, s["SquaredRankDiffSum"], rss)

    print(f"{len(cases)} windows of seed {args.seed} (n 6 to 1000, normal and rounded, |rho| <= 0.99); "
          f"scipy {scipy.__version__}, {r_version}")
    print(f"{'output':28} {'reference':24} {'windows':18} {'count':>5} {'largest':>9} {'median':>9}   "
          f"the largest: n, library, reference")
    groups = ["no ties, n < 50", "no ties, n >= 50", "ties", "scaled by 1e-100"]
    for (output, reference) in dict.fromkeys((o, r) for o, r, _ in table):
        for group in groups:
            values = table.get((output, reference, group))
            if not values:
                continue
            worst = max(values)
            print(f"{output:28} {reference:24} {group:18} {len(values):>5} {worst[0]:>9.2g} "
                  f"{statistics.median(v[0] for v in values):>9.2g}   {worst[1]}, {worst[2]:.6g}, {worst[3]:.6g}")


if __name__ == "__main__":
    main()
