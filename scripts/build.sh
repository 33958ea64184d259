#!/usr/bin/env bash
# Sets up what is missing, then builds the native library, the 32-bit and
# 64-bit Windows DLLs with their release archives, the ARM64 library and the
# WebAssembly build with its npm package, with their tests, says where they
# are, and runs each target's duostat program (the library's code
# compiled in) on the sample data: natively, the Windows builds under Wine and the ARM64 build under qemu-user.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-dependencies.sh
for preset in native windows-x86 windows-x64 linux-aarch64 wasm; do
    [ -f "build/$preset/CMakeCache.txt" ] || cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset"
done
cmake --build --preset wasm --target npm-package
# The Windows release archives, one per architecture, in each build's release/.
for preset in windows-x86 windows-x64; do
    cmake --build --preset "$preset" --target package
done
cmake --build --preset native --target r-package

echo
echo "Built:"
echo "  native library:     $PWD/build/native/bin/libduostat.so"
echo "  32-bit Windows DLL: $PWD/build/windows-x86/bin/duostat.dll (import libraries build/windows-x86/lib/libduostat.dll.a for MinGW, duostat.lib for Visual Studio)"
echo "  64-bit Windows DLL: $PWD/build/windows-x64/bin/duostat.dll (import libraries build/windows-x64/lib/libduostat.dll.a for MinGW, duostat.lib for Visual Studio)"
echo "  Windows archives:   $(ls "$PWD"/build/windows-x86/release/duostat-*-windows-x86.zip)"
echo "                      $(ls "$PWD"/build/windows-x64/release/duostat-*-windows-x64.zip)"
echo "  ARM64 library:      $PWD/build/linux-aarch64/bin/libduostat.so"
echo "  npm package:        $PWD/build/wasm/js/duostat-1.0.0.tgz (the page: build/wasm/web/index.html)"
echo "  Python wheel:       $(ls "$PWD"/build/native/python/duostat-*.whl)"
echo "  R source package:   $(ls "$PWD"/build/native/r/duostat_*.tar.gz) (R CMD INSTALL it offline)"
echo "  public header:      $PWD/include/duostat.h"
echo "  program:            bin/duostat (bin/duostat.exe) in each of those build folders"

# The program of every build on Anscombe's first set (examples/README.md).
# Each Wine prefix is stopped after its run.
sample=examples/anscombe.csv
status=0
run() {
    local what=$1
    shift
    echo
    echo "duostat $sample, $what:"
    "$@" "$sample" || status=$?
}
export WINEDEBUG=-all
wine_run() {
    local prefix=$1 arch=$2
    shift 2
    [ -d "$prefix" ] || { mkdir -p "$prefix" && WINEPREFIX=$prefix WINEARCH=$arch wineboot -i </dev/null >/dev/null 2>&1; }
    WINEPREFIX=$prefix wine "$@"
    local result=$?
    WINEPREFIX=$prefix wineserver -k >/dev/null 2>&1 || true
    return $result
}
run "native" build/native/bin/duostat
run "the 32-bit Windows build under Wine" wine_run "$PWD/build/wine-prefix" win32 build/windows-x86/bin/duostat.exe
run "the 64-bit Windows build under 64-bit Wine" wine_run "$PWD/build/wine-prefix-x64" win64 build/windows-x64/bin/duostat.exe
run "the ARM64 build under qemu-user" env QEMU_LD_PREFIX=/usr/aarch64-linux-gnu qemu-aarch64 build/linux-aarch64/bin/duostat
exit "$status"
