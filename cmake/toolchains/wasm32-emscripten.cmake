# Cross-compiles to WebAssembly with Debian's emscripten and runs the test
# programs under Node, so that ctest executes the unit suites there.
#
# Debian's emscripten needs node-acorn for its JavaScript optimiser, which
# Node finds only on NODE_PATH=/usr/share/nodejs. It is set here for the
# configure step and given to every compile and link through the launchers,
# so that a plain `cmake --build` needs nothing exported beforehand. The C
# library and the runtime come prebuilt in Debian's (frozen) emscripten
# cache, so nothing is written outside the build folder.
set(DUOSTAT_EMSCRIPTEN_ROOT /usr/share/emscripten CACHE PATH "emscripten's installation")
set(DUOSTAT_NODE_PATH /usr/share/nodejs CACHE PATH "Where Node finds acorn for emscripten")
find_program(DUOSTAT_NODE node REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${DUOSTAT_NODE})

# The processor is wasm32, not the x86 that emscripten names by default, so
# that nothing x86-specific (SSE2 flags) is chosen for it.
set(EMSCRIPTEN_SYSTEM_PROCESSOR wasm32)
set(ENV{NODE_PATH} ${DUOSTAT_NODE_PATH})
include(${DUOSTAT_EMSCRIPTEN_ROOT}/cmake/Modules/Platform/Emscripten.cmake)

# WebAssembly's 128-bit SIMD (Node 16.4+, every current browser), through
# which emscripten's SSE2 header gives the library its SSE2 paths: the same
# operations lane by lane, so the same bits, and Kendall's pair loop at the
# speed of the native one.
set(CMAKE_C_FLAGS_INIT "-msimd128 -msse2")
set(CMAKE_CXX_FLAGS_INIT "-msimd128 -msse2")

foreach(language C CXX)
    set(CMAKE_${language}_COMPILER_LAUNCHER env NODE_PATH=${DUOSTAT_NODE_PATH})
    set(CMAKE_${language}_LINKER_LAUNCHER env NODE_PATH=${DUOSTAT_NODE_PATH})
endforeach()
