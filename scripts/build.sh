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
# native library and once through duostat.dll under Wine. Status 3 means that
# the library lacks a measure: the table says which, and the build stands.
sample=examples/anscombe.csv
run_sample() {
    local status=0
    "$@" "$sample" || status=$?
    if [ "$status" -eq 3 ]; then
        echo "(the library lacks a measure; see the message above)"
    elif [ "$status" -ne 0 ]; then
        return "$status"
    fi
}
echo
echo "duostat $sample, native:"
run_sample build/native/bin/duostat
echo
echo "duostat.exe $sample, through duostat.dll under Wine:"
export WINEPREFIX=$PWD/build/wine-prefix WINEDEBUG=-all
[ -d "$WINEPREFIX" ] || { mkdir -p "$WINEPREFIX" && wineboot -i >/dev/null 2>&1; }
wine_status=0
run_sample wine build/windows-x86/bin/duostat.exe || wine_status=$?
wineserver -k >/dev/null 2>&1 || true
exit "$wine_status"
