# What the two mingw-w64 toolchain files share: the compilers and tools of
# the posix thread model (which GoogleTest needs) under the target triplet
# in DUOSTAT_MINGW_PREFIX, searches confined to its root, and Wine as the
# emulator that runs the test programs.
set(CMAKE_SYSTEM_NAME Windows)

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
