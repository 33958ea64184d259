#!/usr/bin/env bash
# Runs the benchmarks and prints the ratios: each export against its plain
# reference loops (Google Benchmark, native), in the sliding and the rotating
# mode, then each Windows DLL under Wine against the native library, call for
# call.
# Extra arguments go to the benchmark program, e.g. --benchmark_filter=Kendall.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

# The Windows presets whose DLL is timed under Wine, each with the Wine
# prefix it runs in (one per word size: a 32-bit prefix cannot start 64-bit
# programs).
windows_presets=(windows-x86 windows-x64)
declare -A wine_prefix=([windows-x86]=$root/build/wine-prefix [windows-x64]=$root/build/wine-prefix-x64)

scripts/install-dependencies.sh
[ -f build/bench/CMakeCache.txt ] || cmake --preset bench >/dev/null
cmake --build --preset bench
build/bench/bin/duostat_bench --benchmark_min_time=0.2 \
    --benchmark_out=build/bench/results.json --benchmark_out_format=json "$@"
echo
python3 scripts/bench_ratios.py build/bench/results.json

for preset in native "${windows_presets[@]}"; do
    [ -f "build/$preset/CMakeCache.txt" ] || cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" --target duostat_call_timing >/dev/null
done
export WINEDEBUG=-all
stop_wine() {
    local preset
    for preset in "${windows_presets[@]}"; do
        WINEPREFIX=${wine_prefix[$preset]} wineserver -k >/dev/null 2>&1 || true
    done
}
trap stop_wine EXIT
build/native/bin/duostat_call_timing "$root/build/native/bin/libduostat.so" >build/bench/calls-native.txt
for preset in "${windows_presets[@]}"; do
    (cd "build/$preset/bin" && WINEPREFIX=${wine_prefix[$preset]} wine ./duostat_call_timing.exe) | tr -d '\r' \
        >"build/bench/calls-$preset.txt"
    echo
    echo "DLL of $preset under Wine over the native library (time per call):"
    echo
    echo "| export | n | output | native ns | DLL ns | ratio |"
    echo "|---|---:|---:|---:|---:|---:|"
    join -j1 <(awk '{print $1"/"$2"/"$3, $4}' build/bench/calls-native.txt | sort) \
             <(awk '{print $1"/"$2"/"$3, $4}' "build/bench/calls-$preset.txt" | sort) |
        sort -t/ -k1,1 -k2,2n -k3,3n |
        awk '{split($1, k, "/"); printf "| %s | %s | %s | %.0f | %.0f | %.2f |\n", k[1], k[2], k[3], $2, $3, $3 / $2}'
done

# The WebAssembly build under Node against the native library, call for
# call with the same workload (js/bench/call_timing.mjs mirrors
# bench/call_timing.c): the exports called directly on series already in the
# module's memory, and through the npm package's functions, which copy both
# series in on every call. Three rounds, taken in turn; each case keeps its
# fastest, which shared machines disturb least.
[ -f build/wasm/CMakeCache.txt ] || cmake --preset wasm >/dev/null
cmake --build --preset wasm --target npm-package >/dev/null
rm -f build/bench/calls-native-for-wasm.txt build/bench/calls-wasm.txt build/bench/calls-wasm-package.txt
for round in 1 2 3; do
    build/native/bin/duostat_call_timing "$root/build/native/bin/libduostat.so" >>build/bench/calls-native-for-wasm.txt
    node js/bench/call_timing.mjs build/wasm/js/package >>build/bench/calls-wasm.txt
    node js/bench/call_timing.mjs build/wasm/js/package --package >>build/bench/calls-wasm-package.txt
done
fastest() { awk '{k = $1"/"$2"/"$3; if (!(k in t) || $4 < t[k]) t[k] = $4} END {for (k in t) print k, t[k]}' "$1" | sort; }
echo
echo "WebAssembly under Node over the native library (time per call, fastest of three rounds;"
echo "package: through the npm package's functions, copying both series on every call):"
echo
echo "| export | n | output | native ns | wasm ns | ratio | package ns | ratio |"
echo "|---|---:|---:|---:|---:|---:|---:|---:|"
join -j1 <(fastest build/bench/calls-native-for-wasm.txt) <(fastest build/bench/calls-wasm.txt) |
    join -j1 - <(fastest build/bench/calls-wasm-package.txt) |
    sort -t/ -k1,1 -k2,2n -k3,3n |
    awk '{split($1, k, "/"); printf "| %s | %s | %s | %.0f | %.0f | %.2f | %.0f | %.2f |\n", k[1], k[2], k[3], $2, $3, $3 / $2, $4, $4 / $2}'
