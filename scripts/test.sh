#!/usr/bin/env bash
# Runs every test suite: sets up what is missing, builds both targets, runs
# the native suites, runs the Windows suites under Wine, and shows that the
# DLL gives the native library's bits under every x87 precision; then runs
# the native suites under AddressSanitizer and UBSan, the concurrency suite
# under ThreadSanitizer, and the call fuzzer for a minute. Exits non-zero
# when anything fails.
set -uo pipefail
cd "$(dirname "$0")/.."
root=$PWD

scripts/install-dependencies.sh || exit 1

passed=0
failed=0
failures=()
step() {
    local name=$1
    shift
    echo
    echo "=== $name"
    if "$@"; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        failures+=("$name")
    fi
}

build() {
    local preset=$1
    { [ -f "build/$preset/CMakeCache.txt" ] || cmake --preset "$preset"; } && cmake --build --preset "$preset"
}

# Wine runs in a prefix of the build's own; its wineserver is stopped when
# the run ends, whatever happened.
export WINEPREFIX=$root/build/wine-prefix
export WINEDEBUG=-all
stop_wine() { wineserver -k >/dev/null 2>&1 || true; }
trap stop_wine EXIT

start_wine() {
    mkdir -p "$WINEPREFIX" && wineboot -i >/dev/null 2>&1
}

compare_digests() {
    local out=$root/build/digest
    mkdir -p "$out"
    build/native/bin/duostat_digest 53 "$root/build/native/bin/libduostat.so" >"$out/native.txt" || return 1
    local precision
    for precision in 24 53 64; do
        (cd build/windows-x86/bin && wine ./duostat_digest.exe $precision) | tr -d '\r' >"$out/windows-$precision.txt" ||
            return 1
        if ! cmp -s "$out/native.txt" "$out/windows-$precision.txt"; then
            echo "the DLL at x87 precision $precision differs from the native library:"
            diff "$out/native.txt" "$out/windows-$precision.txt" | head -n 10
            return 1
        fi
    done
    echo "$(wc -l <"$out/native.txt") results, the same bits natively and in the DLL at x87 precision 24, 53 and 64"
}

# The call fuzzer for a fixed minute, from a copy of its seed corpus (the
# committed corpus stays as it is), after replaying the inputs it once
# failed on. Any finding fails the step; the input is kept under findings/.
fuzz_calls() {
    local fuzzer=$root/build/fuzz/bin/duostat_call_fuzzer
    local run=$root/build/fuzz/run
    rm -rf "$run" && mkdir -p "$run/corpus" "$run/findings" && cp fuzz/corpus/* "$run/corpus/" || return 1
    if compgen -G "fuzz/regressions/*" >/dev/null; then
        if ! "$fuzzer" fuzz/regressions/* >"$run/regressions.log" 2>&1; then
            tail -n 40 "$run/regressions.log"
            return 1
        fi
        echo "$(ls fuzz/regressions | wc -l) regression inputs replayed"
    fi
    if ! "$fuzzer" -max_total_time=60 -timeout=10 -print_final_stats=1 -artifact_prefix="$run/findings/" \
        "$run/corpus" >"$run/fuzz.log" 2>&1; then
        tail -n 40 "$run/fuzz.log"
        echo "the failing input is in $run/findings/"
        return 1
    fi
    grep -E '^#[0-9]+[[:space:]]+DONE' "$run/fuzz.log"
    grep -E '^stat::(number_of_executed_units|average_exec_per_sec)' "$run/fuzz.log"
}

# The paths fuzzer: its seed corpus replayed, then 30 s of fuzzing from a
# copy of it. Any difference between a fast path and its plain twin fails
# the step; the input is kept under findings/.
fuzz_paths() {
    local fuzzer=$root/build/fuzz/bin/duostat_paths_fuzzer
    local run=$root/build/fuzz/paths-run
    rm -rf "$run" && mkdir -p "$run/corpus" "$run/findings" && cp fuzz/paths_corpus/* "$run/corpus/" || return 1
    if ! "$fuzzer" fuzz/paths_corpus/* >"$run/replay.log" 2>&1; then
        tail -n 40 "$run/replay.log"
        return 1
    fi
    echo "$(ls fuzz/paths_corpus | wc -l) seed inputs replayed"
    if ! "$fuzzer" -max_total_time=30 -timeout=10 -print_final_stats=1 -artifact_prefix="$run/findings/" \
        "$run/corpus" >"$run/fuzz.log" 2>&1; then
        tail -n 40 "$run/fuzz.log"
        echo "the failing input is in $run/findings/"
        return 1
    fi
    grep -E '^#[0-9]+[[:space:]]+DONE' "$run/fuzz.log"
    grep -E '^stat::(number_of_executed_units|average_exec_per_sec)' "$run/fuzz.log"
}

step "build native" build native
step "build windows-x86" build windows-x86
step "native suites" ctest --preset native
step "start Wine" start_wine
step "windows-x86 suites under Wine" ctest --preset windows-x86
step "native and Windows bits agree" compare_digests
step "build asan" build asan
step "native suites under AddressSanitizer and UBSan" ctest --preset asan
step "build tsan" build tsan
step "concurrency suite under ThreadSanitizer" ctest --preset tsan
step "build fuzz" build fuzz
step "call fuzzer for 60 s" fuzz_calls
step "paths fuzzer for 30 s" fuzz_paths

echo
if [ "$failed" -ne 0 ]; then
    printf 'failed: %s\n' "${failures[@]}"
fi
echo "test steps: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
