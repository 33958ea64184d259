#!/usr/bin/env bash
# Runs the test suites: sets up what is missing, then runs the steps named on
# the command line, in the order of the list below, or every step when none
# is named (`scripts/test.sh native-suites wasm`; `scripts/test.sh --list`
# prints the names). Exits non-zero when any step fails or a name is
# unknown. Every step builds what it needs first, so any one can run alone.
#
# The steps, in order:
#   format        every C and C++ source follows .clang-format
#   seam          the engine includes nothing of src/ but src/engine_seam.h
#   links         every relative link of the README and docs/ resolves
#   native        the native build and its suites
#   kernels       the engine's and the Python package's differential tests
#                 under each kernel form of the processor (DUOSTAT_ENGINE_KERNELS)
#   windows-x86   the 32-bit Windows build and its suites under Wine
#   windows-x64   the 64-bit Windows build and its suites under 64-bit Wine
#   aarch64       the ARM64 build and its suites under qemu-user
#   digests       every target gives the native library's bits (the 32-bit
#                 DLL under x87 precision 24, 53 and 64)
#   wrong-arch    a host beside the other architecture's DLL says so
#   asan          the native suites under AddressSanitizer and UBSan
#   tsan          the concurrency suites under ThreadSanitizer
#   fuzz-calls    the call fuzzer for a minute
#   fuzz-paths    the paths fuzzer for 30 s
#   wasm          the WebAssembly build, its suites and the npm package
#   wasm-digest   the WebAssembly build gives the native bits
#   page          the page in headless Chromium
#   cli-threads   the program's rolling threads under ThreadSanitizer
#   accuracy      the accuracy claims hold on held-out windows
#   fuzz-engine   the engine fuzzer (rolling runs against the exports) for 30 s
#   dask          duostat.dask from the installed wheel, and on a cluster of
#                 worker processes, leaving none behind
#   r             the R package: built, installed, its tests, R CMD check
set -uo pipefail
cd "$(dirname "$0")/.."
root=$PWD

[ "${1:-}" = --list ] || scripts/install-dependencies.sh || exit 1

passed=0
failed=0
failures=()
selected=("$@")
known=()
# step ID DESCRIPTION COMMAND...: runs COMMAND when ID is selected (or
# nothing is), counting the outcome.
step() {
    local id=$1 name=$2
    shift 2
    known+=("$id")
    if [ "$listing" = yes ]; then
        printf '%-14s %s\n' "$id" "$name"
        return 0
    fi
    if [ ${#selected[@]} -gt 0 ] && ! printf '%s\n' "${selected[@]}" | grep -qxF "$id"; then
        return 0
    fi
    echo
    echo "=== $name"
    if "$@"; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        failures+=("$name")
    fi
}
listing=no
if [ "${1:-}" = --list ]; then
    listing=yes
    selected=()
fi

build() {
    local preset=$1
    { [ -f "build/$preset/CMakeCache.txt" ] || cmake --preset "$preset"; } && cmake --build --preset "$preset"
}

# Wine runs in prefixes of the build's own, one per architecture (a prefix
# made for 32-bit programs cannot start 64-bit ones); their wineservers are
# stopped when the run ends, whatever happened.
wine_x86=$root/build/wine-prefix
wine_x64=$root/build/wine-prefix-x64
export WINEPREFIX=$wine_x86
export WINEDEBUG=-all
stop_wine() {
    WINEPREFIX=$wine_x86 wineserver -k >/dev/null 2>&1 || true
    WINEPREFIX=$wine_x64 wineserver -k >/dev/null 2>&1 || true
}
trap stop_wine EXIT

# Booting a prefix first starts Wine's services with their output sent
# nowhere; started by the first test program instead, they would hold
# ctest's output pipe open.
wine_started=no
start_wine() {
    [ "$wine_started" = yes ] && return 0
    wine_started=yes
    mkdir -p "$wine_x86" "$wine_x64" &&
        WINEPREFIX=$wine_x86 WINEARCH=win32 wineboot -i </dev/null >/dev/null 2>&1 &&
        WINEPREFIX=$wine_x64 WINEARCH=win64 wineboot -i </dev/null >/dev/null 2>&1
}

# The ARM64 programs under qemu-user, with the cross sysroot's loader.
run_arm64() { QEMU_LD_PREFIX=/usr/aarch64-linux-gnu qemu-aarch64 "$@"; }

# Every build's digest against the native library's, line for line.
same_digest() {
    local name=$1 what=$2
    if ! cmp -s "$root/build/digest/native.txt" "$root/build/digest/$name.txt"; then
        echo "$what differs from the native library:"
        diff "$root/build/digest/native.txt" "$root/build/digest/$name.txt" | head -n 10
        return 1
    fi
}

compare_digests() {
    local out=$root/build/digest
    mkdir -p "$out"
    build/native/bin/duostat_digest 53 "$root/build/native/bin/libduostat.so" >"$out/native.txt" || return 1
    local precision
    for precision in 24 53 64; do
        (cd build/windows-x86/bin && WINEPREFIX=$wine_x86 wine ./duostat_digest.exe $precision) |
            tr -d '\r' >"$out/windows-x86-$precision.txt" || return 1
        same_digest "windows-x86-$precision" "the 32-bit DLL at x87 precision $precision" || return 1
    done
    (cd build/windows-x64/bin && WINEPREFIX=$wine_x64 wine ./duostat_digest.exe) |
        tr -d '\r' >"$out/windows-x64.txt" || return 1
    same_digest windows-x64 "the 64-bit DLL" || return 1
    run_arm64 build/linux-aarch64/bin/duostat_digest 53 "$root/build/linux-aarch64/bin/libduostat.so" \
        >"$out/linux-aarch64.txt" || return 1
    same_digest linux-aarch64 "the ARM64 library" || return 1
    echo "$(wc -l <"$out/native.txt") results, the same bits natively, in the 32-bit DLL at x87 precision" \
        "24, 53 and 64, in the 64-bit DLL and in the ARM64 library"
}

# Each architecture's host example (examples/windows_host.c) beside the
# other architecture's DLL: LoadLibrary fails with error 193 and the program
# says so and exits 1, rather than calling through a null pointer.
wrong_architecture() {
    local dir=$root/build/wrong-architecture arch prefix output status
    rm -rf "$dir" && mkdir -p "$dir/x86" "$dir/x64" &&
        cp build/windows-x86/bin/duostat_windows_host_example.exe build/windows-x64/bin/duostat.dll "$dir/x86/" &&
        cp build/windows-x64/bin/duostat_windows_host_example.exe build/windows-x86/bin/duostat.dll "$dir/x64/" ||
        return 1
    for arch in x86 x64; do
        prefix=$wine_x86
        [ "$arch" = x64 ] && prefix=$wine_x64
        output=$(cd "$dir/$arch" && WINEPREFIX=$prefix wine ./duostat_windows_host_example.exe 2>&1 | tr -d '\r')
        status=$?
        if [ "$status" -ne 1 ] || ! grep -q "error 193" <<<"$output"; then
            echo "the $arch host beside the other architecture's DLL did not fail with error 193 (status $status): $output"
            return 1
        fi
        echo "$arch host beside the other architecture's DLL: $output"
    done
}

# A fuzz target for a fixed time from a copy of its seed corpus (the
# committed corpus stays as it is), after replaying the given inputs (the
# seeds themselves, or inputs it once failed on). Any finding fails the
# step; the input is kept under findings/.
#   run_fuzzer TARGET RUN-FOLDER CORPUS SECONDS [REPLAYED INPUTS...]
run_fuzzer() {
    local fuzzer=$root/build/fuzz/bin/$1 run=$root/build/fuzz/$2 corpus=$3 seconds=$4
    shift 4
    rm -rf "$run" && mkdir -p "$run/corpus" "$run/findings" && cp "$corpus"/* "$run/corpus/" || return 1
    if [ $# -gt 0 ]; then
        if ! "$fuzzer" "$@" >"$run/replay.log" 2>&1; then
            tail -n 40 "$run/replay.log"
            return 1
        fi
        echo "$# inputs replayed"
    fi
    if ! "$fuzzer" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 -artifact_prefix="$run/findings/" \
        "$run/corpus" >"$run/fuzz.log" 2>&1; then
        tail -n 40 "$run/fuzz.log"
        echo "the failing input is in $run/findings/"
        return 1
    fi
    grep -E '^#[0-9]+[[:space:]]+DONE' "$run/fuzz.log"
    grep -E '^stat::(number_of_executed_units|average_exec_per_sec)' "$run/fuzz.log"
}

# The call fuzzer for a minute, after the inputs it once failed on.
fuzz_calls() {
    local regressions=()
    compgen -G "fuzz/regressions/*" >/dev/null && regressions=(fuzz/regressions/*)
    run_fuzzer duostat_call_fuzzer run fuzz/corpus 60 "${regressions[@]}"
}

# The WebAssembly build's bits: the digest's windows computed through the
# npm package under Node, line for line against the native library's digest
# (written by the step before; made here when that step did not run), and
# the checksums of the logarithm and exponential over a fixed argument set.
compare_wasm_digest() {
    local out=$root/build/digest
    mkdir -p "$out"
    if [ ! -s "$out/native.txt" ]; then
        build/native/bin/duostat_digest 53 "$root/build/native/bin/libduostat.so" >"$out/native.txt" || return 1
    fi
    node tests/host/digest.mjs build/wasm/js/package/index.js >"$out/wasm.txt" || return 1
    same_digest wasm "the WebAssembly build under Node" || return 1
    # The logarithm and exponential alone, over two million arguments each.
    build/native/bin/duostat_elementary_diff --checksum >"$out/elementary-native.txt" || return 1
    node build/wasm/bin/duostat_elementary_sse2.js --checksum >"$out/elementary-wasm.txt" || return 1
    if ! cmp -s "$out/elementary-native.txt" "$out/elementary-wasm.txt"; then
        echo "the WebAssembly build's logarithm or exponential differs from the native library's:"
        diff "$out/elementary-native.txt" "$out/elementary-wasm.txt"
        return 1
    fi
    echo "$(wc -l <"$out/wasm.txt") results, the same bits in the WebAssembly build under Node as natively," \
        "and the same log and exp checksums"
}

# The page from disk and over a local server in headless Chromium
# (puppeteer-core, installed from the committed lock file; no browser
# download): its values against the native library's, a million rows within
# the time limits, and a screenshot in build/page-test/.
test_page() {
    local run=$root/build/page-test
    mkdir -p "$run" && cp web/tests/package.json web/tests/package-lock.json web/tests/page_test.mjs "$run/" || return 1
    if ! (cd "$run" && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --ignore-scripts --loglevel=error); then
        return 1
    fi
    node "$run/page_test.mjs" build/wasm/web build/native/bin/libduostat.so examples/anscombe.csv "$run/page.png" web
}

# The accuracy tool's own tests, then the claims of docs/accuracy.csv checked
# on held-out windows (a seed of their own) against exact values, through
# the native library. Debian's interpreter, which has numpy and mpmath.
accuracy_claims() {
    PYTHONDONTWRITEBYTECODE=1 /usr/bin/python3 -m unittest discover -s tools/accuracy/tests &&
        PYTHONDONTWRITEBYTECODE=1 /usr/bin/python3 tools/accuracy/accuracy.py check --claims docs/accuracy.csv
}

# The paths fuzzer for 30 s, after its seeds: any difference between a
# fast path and its plain twin fails the step.
fuzz_paths() {
    run_fuzzer duostat_paths_fuzzer paths-run fuzz/paths_corpus 30 fuzz/paths_corpus/*
}

# The engine fuzzer for 30 s, after its seeds: any rolling value that is not
# the export's bits for its window fails the step.
fuzz_engine() {
    run_fuzzer duostat_engine_fuzzer engine-run fuzz/engine_corpus 30 fuzz/engine_corpus/*
}

# Every C and C++ source of the project against .clang-format.
check_format() {
    local files
    mapfile -t files < <(git ls-files 'include/*' 'src/*' 'platform/*' 'tools/*' 'python/native/*' 'bench/*' \
        'fuzz/*' 'tests/*' 'engine/*' 'r/src/*' | grep -E '\.(c|cc|cpp|h|hpp)$' | grep -v '^r/src/duostat/')
    clang-format --dry-run -Werror "${files[@]}" || return 1
    echo "${#files[@]} sources follow .clang-format"
}

# The R source package: built, installed into a library of the run's own,
# its testthat tests run from the tarball's copy against that install, then
# R CMD check on the tarball, offline (an empty local repository stands for
# CRAN). Any ERROR or WARNING of the check fails the step; its NOTEs are
# printed (r/README.md explains each one).
r_package() {
    build native && cmake --build --preset native --target r-package || return 1
    local run=$root/build/native/r/test version tarball status
    version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/native/CMakeCache.txt)
    tarball=$root/build/native/r/duostat_$version.tar.gz
    rm -rf "$run" && mkdir -p "$run/library" "$run/source" "$run/check" "$run/repository/src/contrib" || return 1
    : >"$run/repository/src/contrib/PACKAGES"
    echo "options(repos = c(local = \"file://$run/repository\"))" >"$run/profile.R"
    if ! MAKEFLAGS=-j$(nproc) R CMD INSTALL --library="$run/library" "$tarball" >"$run/install.log" 2>&1; then
        tail -n 30 "$run/install.log"
        return 1
    fi
    tar -xzf "$tarball" -C "$run/source" || return 1
    (cd "$run/source/duostat/tests" && R_LIBS="$run/library" Rscript -e \
        'library(testthat); library(duostat); test_dir("testthat", reporter = "summary", stop_on_failure = TRUE)') ||
        return 1
    (cd "$run/check" && MAKEFLAGS=-j$(nproc) R_PROFILE_USER="$run/profile.R" R CMD check --no-manual "$tarball" >check.log 2>&1)
    grep -E '(NOTE|WARNING|ERROR)$' -A 8 "$run/check/check.log"
    status=$(grep -E '^Status: ' "$run/check/check.log")
    echo "R CMD check: ${status:-no status (see $run/check/check.log)}"
    [ -n "$status" ] && ! grep -qE 'ERROR|WARNING' <<<"$status"
}

# Each step builds what it runs.
native_suites() { build native && ctest --preset native -j "$(nproc)"; }
kernel_forms() { build native && python3 scripts/kernel_forms.py build/native; }
windows_x86_suites() { build windows-x86 && start_wine && ctest --preset windows-x86 -j "$(nproc)"; }
windows_x64_suites() { build windows-x64 && start_wine && ctest --preset windows-x64 -j "$(nproc)"; }
aarch64_suites() { build linux-aarch64 && ctest --preset linux-aarch64 -j "$(nproc)"; }
all_digests() {
    build native && build windows-x86 && build windows-x64 && build linux-aarch64 && start_wine && compare_digests
}
wrong_architecture_check() { build windows-x86 && build windows-x64 && start_wine && wrong_architecture; }
asan_suites() { build asan && ctest --preset asan; }
tsan_suites() { build tsan && ctest --preset tsan; }
fuzz_calls_step() { build fuzz && fuzz_calls; }
fuzz_paths_step() { build fuzz && fuzz_paths; }
fuzz_engine_step() { build fuzz && fuzz_engine; }
wasm_suites() { build wasm && ctest --preset wasm; }
wasm_digest() { build native && build wasm && compare_wasm_digest; }
page_test() { build native && build wasm && test_page; }

# The rolling runs of the command-line program spread chunks over threads:
# its rolling tests (every number of threads and chunk size, exceptions on
# workers) under ThreadSanitizer.
cli_rolling_threads() {
    build tsan && cmake --build --preset tsan --target duostat_cli_unit_tests &&
        TSAN_OPTIONS=halt_on_error=1 build/tsan/bin/duostat_cli_unit_tests --gtest_filter='Roll.*'
}

# duostat.dask as a cluster gets it: the wheel installed into a virtual
# environment over Debian's interpreter (its Dask, NumPy and pandas), which
# the workers run too; the module's tests there, then the cluster script in
# a session of its own, after which no process of that session may remain.
dask_cluster() {
    local run=$root/build/dask-test wheel
    build native || return 1
    wheel=$(ls build/native/python/duostat-*.whl 2>/dev/null | head -n 1)
    [ -n "$wheel" ] || { echo "no wheel in build/native/python"; return 1; }
    rm -rf "$run" && mkdir -p "$run/elsewhere" &&
        /usr/bin/python3 -m venv --system-site-packages "$run/venv" &&
        env -u PYTHONPATH -u DUOSTAT_LIBRARY PIP_NO_INDEX=1 PIP_DISABLE_PIP_VERSION_CHECK=1 \
            "$run/venv/bin/python" -m pip install --quiet --no-deps "$wheel" || return 1
    local package
    package=$("$run/venv/bin/python" -c 'import duostat, os; print(os.path.dirname(duostat.__file__))') || return 1
    (cd "$run/elsewhere" && env -u PYTHONPATH -u DUOSTAT_LIBRARY PYTHONDONTWRITEBYTECODE=1 DUOSTAT_TEST_REQUIRE_DASK=1 \
        "$run/venv/bin/python" -m unittest discover -s "$root/python/tests" -p 'test_dask*.py') || return 1
    local status=0 session
    (cd "$run/elsewhere" && env -u PYTHONPATH -u DUOSTAT_LIBRARY PYTHONDONTWRITEBYTECODE=1 \
        setsid "$run/venv/bin/python" "$root/python/tests/dask_cluster.py" --package "$package" \
        & echo $! >"$run/session"; wait $!) || status=1
    session=$(cat "$run/session")
    sleep 1
    if pgrep -s "$session" >/dev/null; then
        echo "processes of the cluster run are still there:"
        ps -o pid,args -s "$session"
        return 1
    fi
    return $status
}

step format "every source follows .clang-format" check_format
step seam "the engine reaches the library's internals through src/engine_seam.h alone" \
    python3 scripts/check_engine_seam.py
step links "every relative link of the README and docs/ resolves" python3 scripts/check_links.py
step native "native build and suites" native_suites
step kernels "differential tests under each kernel form" kernel_forms
step windows-x86 "windows-x86 build and suites under Wine" windows_x86_suites
step windows-x64 "windows-x64 build and suites under 64-bit Wine" windows_x64_suites
step aarch64 "linux-aarch64 build and suites under qemu-user" aarch64_suites
step digests "every target gives the native bits" all_digests
step wrong-arch "a host beside the other architecture's DLL says so" wrong_architecture_check
step asan "native suites under AddressSanitizer and UBSan" asan_suites
step tsan "concurrency suite under ThreadSanitizer" tsan_suites
step fuzz-calls "call fuzzer for 60 s" fuzz_calls_step
step fuzz-paths "paths fuzzer for 30 s" fuzz_paths_step
step wasm "wasm build, its suites and the npm package under Node" wasm_suites
step wasm-digest "WebAssembly bits agree" wasm_digest
step page "page in headless Chromium" page_test
step cli-threads "rolling threads of duostat under ThreadSanitizer" cli_rolling_threads
step accuracy "accuracy claims hold on held-out windows" accuracy_claims
step fuzz-engine "engine fuzzer for 30 s" fuzz_engine_step
step dask "duostat.dask from the wheel and on a cluster of worker processes" dask_cluster
step r "R package: install, testthat tests, R CMD check" r_package

[ "$listing" = yes ] && exit 0
for id in "${selected[@]}"; do
    if ! printf '%s\n' "${known[@]}" | grep -qxF "$id"; then
        echo "unknown step: $id (scripts/test.sh --list names them)"
        failed=$((failed + 1))
        failures+=("$id (unknown)")
    fi
done
echo
if [ "$failed" -ne 0 ]; then
    printf 'failed: %s\n' "${failures[@]}"
fi
echo "test steps: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
