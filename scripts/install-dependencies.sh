#!/usr/bin/env bash
# Installs, on Debian as root, whatever the builds and tests need and is not
# there yet: compilers, CMake, Ninja, GoogleTest, Google Benchmark, clang
# with its sanitizer and fuzzer runtimes, the mingw-w64 i686 toolchain and
# Wine with 32-bit support. Does nothing when everything is present.
set -euo pipefail

packages=(
    g++ cmake ninja-build googletest libbenchmark-dev
    clang libclang-rt-14-dev python3
    g++-mingw-w64-i686-posix binutils-mingw-w64-i686
    wine wine32:i386
    libgsl-dev  # the benchmarks' GSL yardstick for Spearman's significance
)

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
if [ "$(id -u)" -ne 0 ]; then
    echo "error: packages are missing and this is not root; run as root or install them: ${missing[*]}" >&2
    exit 1
fi
# Wine's 32-bit half comes from the i386 architecture, which must be known
# before the package lists are read.
if ! dpkg --print-foreign-architectures | grep -qx i386; then
    dpkg --add-architecture i386
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq "${missing[@]}" >/dev/null
