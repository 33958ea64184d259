# Cross-compiles for ARM64 Linux with Debian's aarch64 cross compilers and
# runs the resulting programs under qemu-user with the cross sysroot, so
# that ctest executes the ARM64 test programs on an x86-64 machine.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(DUOSTAT_CROSS_PREFIX aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${DUOSTAT_CROSS_PREFIX}-gcc)
set(CMAKE_CXX_COMPILER ${DUOSTAT_CROSS_PREFIX}-g++)

set(DUOSTAT_CROSS_SYSROOT /usr/${DUOSTAT_CROSS_PREFIX})
set(CMAKE_FIND_ROOT_PATH ${DUOSTAT_CROSS_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# qemu-user finds the ARM64 dynamic loader and C library in the sysroot.
# It is named by the environment rather than by qemu's -L, which a
# `cmake -P` script driver would take for its own option.
set(CMAKE_CROSSCOMPILING_EMULATOR env QEMU_LD_PREFIX=${DUOSTAT_CROSS_SYSROOT} qemu-aarch64)
