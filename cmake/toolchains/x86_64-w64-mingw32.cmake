# Cross-compiles for 64-bit Windows with Debian's mingw-w64 x86-64 toolchain
# (the posix thread model, which GoogleTest needs) and runs the resulting
# programs under 64-bit Wine, so that ctest executes the Windows test
# programs. A Wine prefix made for 32-bit programs cannot start 64-bit ones:
# the test preset gives this build a prefix of its own.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

set(DUOSTAT_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${DUOSTAT_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${DUOSTAT_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${DUOSTAT_MINGW_PREFIX}-windres)
set(CMAKE_DLLTOOL ${DUOSTAT_MINGW_PREFIX}-dlltool)
set(CMAKE_OBJDUMP ${DUOSTAT_MINGW_PREFIX}-objdump)

set(CMAKE_FIND_ROOT_PATH /usr/${DUOSTAT_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Wine's own diagnostics would drown the test output.
set(CMAKE_CROSSCOMPILING_EMULATOR env WINEDEBUG=-all wine)
