#!/usr/bin/env bash
# Sets up what is missing, then builds the native library and the Windows DLL
# with their tests, and says where they are.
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
