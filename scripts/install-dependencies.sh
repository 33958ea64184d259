#!/usr/bin/env bash
# Installs, on Debian as root, whatever the builds and tests need and is not
# there yet: compilers, CMake, Ninja, GoogleTest, Google Benchmark, clang
# with its sanitizer and fuzzer runtimes, the mingw-w64 i686 and x86-64
# toolchains, Wine for 32-bit and 64-bit programs, and the ARM64 cross
# compilers with qemu-user, llvm-dlltool and lld-link for the Visual Studio
# import libraries, Dask and R. Does nothing when everything is present.
set -euo pipefail

packages=(
    g++ cmake ninja-build googletest libbenchmark-dev
    clang libclang-rt-14-dev python3
    g++-mingw-w64-i686-posix binutils-mingw-w64-i686
    g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
    wine wine32:i386 wine64
    g++-aarch64-linux-gnu qemu-user
    # The Python module: venv for installing its wheel in a test, NumPy and pandas for its array tests
    python3-venv python3-numpy python3-pandas
    # The WebAssembly build, its npm package and the page's test in Chromium.
    emscripten node-acorn nodejs chromium
    # the accuracy tool and its tests (Debian's /usr/bin/python3; its
    # comparison with scipy and R, not part of the tests, needs python3-scipy
    # and r-base-core besides)
    python3-mpmath
    libgsl-dev  # the benchmarks' GSL yardstick for Spearman's significance
    clang-format  # the format check of every C and C++ source
    # llvm-dlltool writes duostat.lib, the Windows DLLs' import library for
    # Visual Studio; lld-link links the test's Visual Studio-style caller
    # against it
    llvm lld
    # the Dask module and its cluster test
    python3-dask python3-distributed python3-zarr
    # the R package, its tests and the classes it gives back; its vignette
    # (knitr's R Markdown engine, which brings pandoc)
    r-base-dev r-cran-testthat r-cran-zoo r-cran-xts r-cran-knitr r-cran-rmarkdown
)
# npm comes with Debian's own package or inside another nodejs (NodeSource's
# provides it); ask for Debian's only when there is none.
command -v npm >/dev/null 2>&1 || packages+=(npm)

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
