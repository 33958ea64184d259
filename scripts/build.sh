#!/usr/bin/env bash
# Sets up what is missing, then builds the native library and the Windows DLL
# with their tests, says where they are, and runs the duostat program on the
# sample data natively and through the DLL under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-dependencies.sh
for preset in native windows-x86; do
    [ -f "build/$preset/CMakeCache.txt" ] || cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset"
done

echo
echo "Built:"
echo "  native library:  $PWD/build/native/bin/libduostat.so"
echo "  Windows DLL:     $PWD/build/windows-x86/bin/duostat.dll"
echo "  import library:  $PWD/build/windows-x86/lib/libduostat.dll.a"
echo "  public header:   $PWD/include/duostat.h"
echo "  program:         $PWD/build/native/bin/duostat, $PWD/build/windows-x86/bin/duostat.exe"

# The program on Anscombe's first set (examples/README.md), once through the
# native library and once through duostat.dll under Wine.
sample=examples/anscombe.csv
echo
echo "duostat $sample, native:"
build/native/bin/duostat "$sample"
echo
echo "duostat.exe $sample, through duostat.dll under Wine:"
export WINEPREFIX=$PWD/build/wine-prefix WINEDEBUG=-all
[ -d "$WINEPREFIX" ] || { mkdir -p "$WINEPREFIX" && wineboot -i >/dev/null 2>&1; }
wine_status=0
wine build/windows-x86/bin/duostat.exe "$sample" || wine_status=$?
wineserver -k >/dev/null 2>&1 || true
exit "$wine_status"
