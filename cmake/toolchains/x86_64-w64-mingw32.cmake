# Cross-compiles for 64-bit Windows with Debian's mingw-w64 x86-64 toolchain
# and runs the resulting programs under 64-bit Wine, so that ctest executes
# the Windows test programs. A Wine prefix made for 32-bit programs cannot
# start 64-bit ones: the test preset gives this build a prefix of its own.
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(DUOSTAT_MINGW_PREFIX x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
