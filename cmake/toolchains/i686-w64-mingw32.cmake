# Cross-compiles for 32-bit Windows with Debian's mingw-w64 i686 toolchain
# and runs the resulting programs under Wine, so that ctest executes the
# Windows test programs.
set(CMAKE_SYSTEM_PROCESSOR x86)
set(DUOSTAT_MINGW_PREFIX i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
