#!/usr/bin/env bash
# Measures duostat --rolling side by side with pandas, and its threads
# against one thread, and says whether the program meets its targets:
#
#   - on a million rows, --rolling --period 20 --measure pearson --output all
#     takes at most half the time of pandas' read_csv + rolling(20).corr +
#     to_csv on the same file, and at most a quarter of its peak memory;
#   - --rolling with the default --jobs is at least 0.5 x min(cores, 8) times
#     as fast as --jobs 1 on windows of a few hundred values.
#
#   tools/cli/bench/run.sh [BUILD]
#
# BUILD is a build folder of the native preset (default build/native, built
# first). Needs Debian's /usr/bin/python3 with python3-pandas and
# /usr/bin/time. Times are wall-clock seconds, memory the peak resident set
# (GNU time's "Maximum resident set size"); each figure is the best of three
# runs. Exits 1 when a target is missed.
set -euo pipefail
cd "$(dirname "$0")/../../.."
build=${1:-build/native}
if [ "$build" = build/native ]; then
    cmake --preset native >/dev/null && cmake --build --preset native --target duostat_cli >/dev/null
fi
duostat=$build/bin/duostat
python=/usr/bin/python3
bench=tools/cli/bench
work=$build/rolling-bench
mkdir -p "$work"

[ -f "$work/million.csv" ] || $python $bench/make_series.py "$work/million.csv" 1000000
[ -f "$work/long-windows.csv" ] || $python $bench/make_series.py "$work/long-windows.csv" 40000 7

# best_of COMMAND...: runs it three times; prints "seconds kilobytes" of the
# fastest run and of the smallest peak memory.
best_of() {
    local best_time= best_memory=
    for _ in 1 2 3; do
        /usr/bin/time -f "%e %M" -o "$work/time.txt" "$@" >/dev/null 2>"$work/stderr.txt" || {
            cat "$work/stderr.txt" >&2
            return 1
        }
        read -r seconds kilobytes <"$work/time.txt"
        if [ -z "$best_time" ] || awk "BEGIN { exit !($seconds < $best_time) }"; then best_time=$seconds; fi
        if [ -z "$best_memory" ] || [ "$kilobytes" -lt "$best_memory" ]; then best_memory=$kilobytes; fi
    done
    echo "$best_time $best_memory"
}

cores=$(nproc)
echo "machine: $cores cores available; file: $(wc -l <"$work/million.csv") lines, $(du -m "$work/million.csv" | cut -f1) MB"

read -r pandas_time pandas_memory < <(best_of $python $bench/rolling_vs_pandas.py "$work/million.csv" 20 "$work/pandas.csv")
read -r duostat_time duostat_memory < <(best_of "$duostat" --rolling --period 20 --measure pearson --output all \
    -o "$work/duostat.csv" "$work/million.csv")
read -r single_time single_memory < <(best_of "$duostat" --rolling --period 20 --measure pearson --output all \
    --jobs 1 -o "$work/duostat-1.csv" "$work/million.csv")
cmp -s "$work/duostat.csv" "$work/duostat-1.csv" || { echo "the outputs of --jobs 1 and the default differ"; exit 1; }
# Reading alone: one table over the whole series (one call per measure).
read -r table_time table_memory < <(best_of "$duostat" --measure pearson --output 0 "$work/million.csv")

printf '\n%-58s %8s %10s\n' "one million rows, period 20" "seconds" "peak MB"
printf '%-58s %8.2f %10.1f\n' "pandas read_csv + rolling(20).corr + to_csv (with start-up)" "$pandas_time" \
    "$(awk "BEGIN { print $pandas_memory / 1024 }")"
printf '%-58s %8.2f %10.1f\n' "duostat --rolling --measure pearson --output all" "$duostat_time" \
    "$(awk "BEGIN { print $duostat_memory / 1024 }")"
printf '%-58s %8.2f %10.1f\n' "the same with --jobs 1" "$single_time" "$(awk "BEGIN { print $single_memory / 1024 }")"
printf '%-58s %8.2f %10.1f\n' "duostat FILE --measure pearson (reading, one window)" "$table_time" \
    "$(awk "BEGIN { print $table_memory / 1024 }")"

status=0
time_ratio=$(awk "BEGIN { printf \"%.3f\", $duostat_time / $pandas_time }")
memory_ratio=$(awk "BEGIN { printf \"%.3f\", $duostat_memory / $pandas_memory }")
verdict() { awk "BEGIN { exit !($1) }" && echo met || { echo MISSED; status=1; }; }
echo "time: $time_ratio of pandas' (target at most 0.5): $(verdict "$time_ratio <= 0.5")"
echo "memory: $memory_ratio of pandas' (target at most 0.25): $(verdict "$memory_ratio <= 0.25")"

# Windows of a few hundred values: every measure's coefficient at period 300.
long=(--rolling --period 300 --measure all --output 0 "$work/long-windows.csv")
read -r one_time _ < <(best_of "$duostat" "${long[@]}" --jobs 1 -o "$work/long-1.csv")
read -r all_time _ < <(best_of "$duostat" "${long[@]}" -o "$work/long-all.csv")
cmp -s "$work/long-1.csv" "$work/long-all.csv" || { echo "the outputs of --jobs 1 and the default differ"; exit 1; }
wanted=$(awk "BEGIN { c = $cores < 8 ? $cores : 8; printf \"%.2f\", 0.5 * c }")
speedup=$(awk "BEGIN { printf \"%.2f\", $one_time / $all_time }")
printf '\n%-58s %8s\n' "40,000 rows, period 300, every measure's coefficient" "seconds"
printf '%-58s %8.2f\n' "duostat --rolling --jobs 1" "$one_time"
printf '%-58s %8.2f\n' "duostat --rolling (default --jobs: $cores)" "$all_time"
echo "speed-up: $speedup (target at least $wanted = 0.5 x min(cores, 8)): $(verdict "$speedup >= $wanted")"
exit $status
