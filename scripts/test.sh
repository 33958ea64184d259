#!/usr/bin/env bash
# Runs every test suite: sets up what is missing, builds both targets, runs
# the native suites, runs the Windows suites under Wine, and shows that the
# DLL gives the native library's bits under every x87 precision. Exits
# non-zero when anything fails.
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

step "build native" build native
step "build windows-x86" build windows-x86
step "native suites" ctest --preset native
step "start Wine" start_wine
step "windows-x86 suites under Wine" ctest --preset windows-x86
step "native and Windows bits agree" compare_digests

echo
if [ "$failed" -ne 0 ]; then
    printf 'failed: %s\n' "${failures[@]}"
fi
echo "test steps: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
