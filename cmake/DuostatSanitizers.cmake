# Sanitized and fuzzing builds (GCC or Clang, not for Windows targets).
#
# DUOSTAT_SANITIZE lists the sanitizers to build every target with, as
# -fsanitize takes them: "address,undefined" or "thread". Any finding ends
# the program (no recovery), and frame pointers are kept for the reports.
# DUOSTAT_BUILD_FUZZERS (Clang) adds libFuzzer's coverage instrumentation to
# every target and builds the fuzz targets in fuzz/.
set(DUOSTAT_SANITIZE "" CACHE STRING "Sanitizers to build with, e.g. address,undefined or thread")
option(DUOSTAT_BUILD_FUZZERS "Build the libFuzzer targets (Clang)" OFF)

if(DUOSTAT_SANITIZE OR DUOSTAT_BUILD_FUZZERS)
    if(WIN32 OR MSVC)
        message(FATAL_ERROR "sanitized and fuzzing builds are native GCC or Clang builds")
    endif()
endif()

if(DUOSTAT_SANITIZE)
    set(duostat_sanitize_flags -fsanitize=${DUOSTAT_SANITIZE} -fno-sanitize-recover=all -fno-omit-frame-pointer)
    if(DUOSTAT_SANITIZE MATCHES "(^|,)undefined(,|$)" AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        # Clang's "undefined" includes the check of double-to-integer
        # conversions out of range (a NaN or infinity cast to int); GCC's
        # leaves it out.
        list(APPEND duostat_sanitize_flags -fsanitize=float-cast-overflow)
    endif()
    add_compile_options(${duostat_sanitize_flags})
    add_link_options(-fsanitize=${DUOSTAT_SANITIZE})
    if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        # Clang links a static runtime into programs and none into shared
        # libraries, which --no-undefined then rejects; and a program that
        # loads the library must not bring a second runtime. So every target
        # links the one shared runtime, found through the run path; only
        # libFuzzer's programs need the static one, and in a fuzzing build
        # nothing loads the shared library, which takes the shared runtime.
        if(DUOSTAT_BUILD_FUZZERS)
            add_link_options("$<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,SHARED_LIBRARY>:-shared-libsan>")
        else()
            execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-runtime-dir
                OUTPUT_VARIABLE duostat_sanitizer_runtime_dir OUTPUT_STRIP_TRAILING_WHITESPACE)
            add_link_options(-shared-libsan "-Wl,-rpath,${duostat_sanitizer_runtime_dir}")
        endif()
    endif()
endif()

if(DUOSTAT_BUILD_FUZZERS)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "the fuzz targets need Clang's libFuzzer: configure with CMAKE_CXX_COMPILER=clang++")
    endif()
    # Coverage feedback from the library's code too; only the fuzz targets
    # link libFuzzer's main.
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()
