#!/usr/bin/env bash
# Times the library's exports and the engine's calls at BASE and in the
# working tree, alternately on one core, and prints the ratio tree/BASE of
# every case. Run it before landing any change to a measure, the engine's
# kernels, the numeric routines or the build flags (docs/testing.md).
#
#   scripts/bench_compare.sh [--rounds N] [--quick] [--strict] [--cpu N] [--only PREFIX] [BASE]
#
# BASE is a commit or tag; by default the newest release tag (v*), or, in a
# repository without one, the commit before the tip of main. Both sides are
# built in the bench preset: BASE from an export of its tree under
# build/compare/<commit> (kept, so that the next run against the same BASE
# skips the build), the working tree in build/bench. The timing program is
# bench/compare_timing.cpp of the working tree, compiled once; it loads both
# sides' libraries into one process, so that both run the very same timing
# code whatever BASE's bench/ folder holds.
#
# Each round is one run of it on the core given by --cpu (taskset), which
# times every case in turns, BASE and the tree alternately. Every figure is
# divided by the time of a plain two-pass loop taken right before it, and a
# round's ratio is the tree's figure over BASE's. The table
# gives each case's median ratio over the rounds and its range; a case is
# flagged when its median is above 1.03 and every round above 1. A flag is
# reported, not fatal, unless --strict is given; the exit status is non-zero
# only for a failed build or run (or a flag under --strict). --only times
# just the cases whose names start with PREFIX (e.g. Pearson/ or engine/).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

rounds=
quick=
strict=
cpu=$(($(nproc) - 1))
base=
only=
while [ $# -gt 0 ]; do
    case $1 in
    --rounds) rounds=$2; shift 2 ;;
    --quick) quick=--quick; shift ;;
    --strict) strict=1; shift ;;
    --cpu) cpu=$2; shift 2 ;;
    --only) only=$2; shift 2 ;;
    -h | --help) awk 'NR > 1 && !/^#/ {exit} NR > 1 {sub(/^# ?/, ""); print}' "$0"; exit 0 ;;
    -*) echo "unknown option $1" >&2; exit 2 ;;
    *) base=$1; shift ;;
    esac
done
# A quick run times each case for a fifth of the time and over four rounds.
rounds=${rounds:-$([ -n "$quick" ] && echo 4 || echo 6)}

if [ -z "$base" ]; then
    base=$(git describe --tags --abbrev=0 --match 'v*' 2>/dev/null) || base=$(git rev-parse --verify main^)
fi
commit=$(git rev-parse --verify "$base^{commit}")
echo "BASE $base ($(git log -1 --format='%h %s' "$commit" | cut -c1-70))"
echo "tree $(git log -1 --format='%h' HEAD)$(git diff --quiet HEAD -- . && echo '' || echo ' with uncommitted changes')"

export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-4}

# Builds the library and, where the tree has it, the engine in the bench
# preset of source tree $1 (output to stdout only on failure).
build_side() {
    local source=$1 targets=(duostat) log
    [ -f "$source/engine/CMakeLists.txt" ] && targets+=(duostat_engine)
    log=$(mktemp)
    if ! (cd "$source" && { [ -f build/bench/CMakeCache.txt ] || cmake --preset bench; } &&
        cmake --build --preset bench --target "${targets[@]}") >"$log" 2>&1; then
        cat "$log"
        rm -f "$log"
        echo "the build of $source failed" >&2
        exit 1
    fi
    rm -f "$log"
}

# The library and the engine ("-" where that tree has none) of source tree
# $1's bench build, as the timing program takes them.
libraries() {
    local bin=$1/build/bench/bin
    echo "$bin/libduostat.so"
    if [ -f "$bin/libduostat_engine.so" ]; then echo "$bin/libduostat_engine.so"; else echo -; fi
}

base_source=$root/build/compare/$commit
if [ ! -f "$base_source/.exported" ]; then
    rm -rf "$base_source"
    mkdir -p "$base_source"
    git archive "$commit" | tar -x -C "$base_source"
    touch "$base_source/.exported"
fi
echo "building BASE in ${base_source#"$root"/}/build/bench and the tree in build/bench ..."
build_side "$base_source"
build_side "$root"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"${CXX:-c++}" -std=c++17 -O3 -DNDEBUG -ffp-contract=off -fno-fast-math -I"$root/include" -I"$root/engine/include" \
    bench/compare_timing.cpp bench/reference_loops.cpp -o "$work/duostat_compare_timing" -ldl -lgsl -lgslcblas
mapfile -t libraries < <(libraries "$base_source"; libraries "$root")

for ((round = 1; round <= rounds; ++round)); do
    taskset -c "$cpu" "$work/duostat_compare_timing" "${libraries[@]}" $quick ${only:+--only "$only"} \
        >"$work/round.$round"
    echo "round $round of $rounds done"
done

python3 - "$work" "$rounds" "$strict" <<'EOF'
import statistics, sys

work, rounds, strict = sys.argv[1], int(sys.argv[2]), sys.argv[3] == "1"


# Per round: case -> (BASE ns, its yardstick, tree ns, its yardstick), None
# for a side without the case.
def read(r):
    figures = {}
    for line in open(f"{work}/round.{r}"):
        name, *numbers = line.split()
        figures[name] = [None if v == "-" else float(v) for v in numbers]
    return figures

runs = [read(r) for r in range(1, rounds + 1)]
print()
print(f"tree/BASE, each figure over the same run's two-pass loop (4,096 pairs); {rounds} rounds")
print()
print("| case | tree/BASE median | min-max | tree us | flag |")
print("|---|---:|---:|---:|---|")
flagged = []
for name in runs[0]:
    tree_us = statistics.median(run[name][2] for run in runs) / 1000
    if runs[0][name][0] is None:
        print(f"| {name} | not at BASE | | {tree_us:.3g} | |")
        continue
    ratios = [(run[name][2] / run[name][3]) / (run[name][0] / run[name][1]) for run in runs]
    median = statistics.median(ratios)
    flag = median > 1.03 and min(ratios) > 1
    if flag:
        flagged.append(name)
    print(f"| {name} | {median:.3f} | {min(ratios):.3f}-{max(ratios):.3f} | {tree_us:.3g} | {'SLOWER' if flag else ''} |")
print()
for side, column in (("BASE", 1), ("tree", 3)):
    loops = [figures[column] for run in runs for figures in run.values() if figures[column] is not None]
    print(f"two-pass loop beside {side}: median {statistics.median(loops):.0f} ns, {min(loops):.0f}-{max(loops):.0f}")
if "Pearson/coefficient/4096" in runs[0]:
    pearson = [run["Pearson/coefficient/4096"][2] / run["Pearson/coefficient/4096"][3] for run in runs]
    print(f"tree's Pearson at 4,096 over the two-pass loop: median {statistics.median(pearson):.3f}, "
          f"{min(pearson):.3f}-{max(pearson):.3f}")
if flagged:
    print(f"flagged (median above 1.03, every round above 1): {', '.join(flagged)}")
sys.exit(1 if strict and flagged else 0)
EOF
