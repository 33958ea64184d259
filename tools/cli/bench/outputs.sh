#!/usr/bin/env bash
# Measures what every output of a measure costs beside its coefficient
# alone, and the size of the CSV:
#
#   - on a million rows at period 500, --output all against --output
#     coefficient for Kendall and Spearman (one pass over the windows gives
#     every output, so all of them should cost little more);
#   - the CSV of --rolling --period 20 --measure all --output all on a
#     million rows, without and with --window-columns, and of the
#     coefficients alone.
#
#   tools/cli/bench/outputs.sh [BUILD]
#
# BUILD is a build folder of the native preset (default build/native, built
# first). Times are wall-clock seconds (the best of three runs, reading the
# file included), sizes in bytes.
set -euo pipefail
cd "$(dirname "$0")/../../.."
build=${1:-build/native}
if [ "$build" = build/native ]; then
    cmake --preset native >/dev/null && cmake --build --preset native --target duostat_cli >/dev/null
fi
duostat=$build/bin/duostat
work=$build/rolling-bench
mkdir -p "$work"
[ -f "$work/million.csv" ] || /usr/bin/python3 tools/cli/bench/make_series.py "$work/million.csv" 1000000

best_of() {
    local best=
    for _ in 1 2 3; do
        local start end
        start=$(date +%s.%N)
        "$@" >/dev/null
        end=$(date +%s.%N)
        best=$(awk -v b="$best" -v t="$(awk "BEGIN { print $end - $start }")" 'BEGIN { print (b == "" || t < b) ? t : b }')
    done
    echo "$best"
}

printf '%-60s %8s\n' "one million rows, period 500" "seconds"
for measure in kendall spearman; do
    one=$(best_of "$duostat" --rolling --period 500 --measure $measure --output coefficient -o "$work/one.csv" \
        "$work/million.csv")
    all=$(best_of "$duostat" --rolling --period 500 --measure $measure --output all -o "$work/all.csv" \
        "$work/million.csv")
    printf '%-60s %8.2f\n' "$measure --output coefficient" "$one"
    printf '%-60s %8.2f  (%.2f x)\n' "$measure --output all" "$all" "$(awk "BEGIN { print $all / $one }")"
done

printf '\n%-60s %12s\n' "the CSV of a million rows, period 20" "bytes"
for options in "--output all" "--output all --window-columns" "--output coefficient"; do
    # shellcheck disable=SC2086
    "$duostat" --rolling --period 20 --measure all $options -o "$work/size.csv" "$work/million.csv"
    printf '%-60s %12d\n' "--measure all $options" "$(stat -c %s "$work/size.csv")"
done
