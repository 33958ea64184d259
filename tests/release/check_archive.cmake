# Makes the Windows release ZIP with CPack from the build tree, unpacks it
# and checks that it holds exactly the files a Windows user needs, and that
# the DLL in it is the very file the test programs loaded.
#
#   cmake -DCPACK=<cpack> -DCPACK_CONFIG=<build>/CPackConfig.cmake
#         -DWORK_DIR=<scratch> -DPACKAGE_NAME=<archive name without .zip>
#         -DDLL=<built duostat.dll> -DIMPORT_LIBRARY=<built import library>
#         [-DMSVC_IMPORT_LIBRARY=<built duostat.lib>] -DSOURCE_DIR=<source tree>
#         [-DCONFIG=<config>]
#         [-DMACHINE=<PE machine, 014c or 8664>] -P check_archive.cmake
foreach(required CPACK CPACK_CONFIG WORK_DIR PACKAGE_NAME DLL IMPORT_LIBRARY SOURCE_DIR)
    if(NOT DEFINED ${required})
        message(FATAL_ERROR "${required} is not set")
    endif()
endforeach()

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR}/unpacked)

set(config_args)
if(CONFIG)
    set(config_args -C ${CONFIG})
endif()
execute_process(COMMAND ${CPACK} --config ${CPACK_CONFIG} -G ZIP -B ${WORK_DIR} ${config_args}
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
set(archive ${WORK_DIR}/${PACKAGE_NAME}.zip)
if(NOT status EQUAL 0 OR NOT EXISTS ${archive})
    message(FATAL_ERROR "cpack did not make ${archive} (${status}):\n${out}\n${err}")
endif()

execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${archive}
    WORKING_DIRECTORY ${WORK_DIR}/unpacked RESULT_VARIABLE status ERROR_VARIABLE err)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "could not unpack ${archive}: ${err}")
endif()

# Everything sits in one folder named after the archive.
get_filename_component(import_library_name ${IMPORT_LIBRARY} NAME)
set(top ${WORK_DIR}/unpacked/${PACKAGE_NAME})
set(expected
    LICENSE
    README.txt
    bin/duostat.dll
    examples/windows_host.c
    include/duostat.h
    lib/${import_library_name}
    lib/duostat.def
    lib/cmake/duostat/duostatConfig.cmake
    lib/cmake/duostat/duostatConfigVersion.cmake
    lib/cmake/duostat/duostatTargets.cmake)
# Visual Studio's import library, in the MinGW builds' archives (a Visual
# Studio build's own import library is its linker file).
set(msvc_pair)
if(MSVC_IMPORT_LIBRARY)
    get_filename_component(msvc_import_library_name ${MSVC_IMPORT_LIBRARY} NAME)
    list(APPEND expected lib/${msvc_import_library_name})
    set(msvc_pair "lib/${msvc_import_library_name}|${MSVC_IMPORT_LIBRARY}")
endif()
file(GLOB_RECURSE unpacked RELATIVE ${WORK_DIR}/unpacked ${WORK_DIR}/unpacked/*)
set(actual)
set(per_configuration)
foreach(path IN LISTS unpacked)
    string(FIND ${path} "${PACKAGE_NAME}/" position)
    if(NOT position EQUAL 0)
        message(FATAL_ERROR "${path} lies outside the archive's folder ${PACKAGE_NAME}/")
    endif()
    string(LENGTH "${PACKAGE_NAME}/" skip)
    string(SUBSTRING ${path} ${skip} -1 path)
    # One imported-target file per configuration, named after it.
    if(path MATCHES "^lib/cmake/duostat/duostatTargets-[a-z]+\\.cmake$")
        list(APPEND per_configuration ${path})
    else()
        list(APPEND actual ${path})
    endif()
endforeach()
list(SORT actual)
list(SORT expected)
if(NOT actual STREQUAL expected)
    string(REPLACE ";" "\n  " actual_text "${actual}")
    string(REPLACE ";" "\n  " expected_text "${expected}")
    message(FATAL_ERROR "${archive} holds\n  ${actual_text}\nbut should hold\n  ${expected_text}")
endif()
list(LENGTH per_configuration count)
if(NOT count EQUAL 1)
    message(FATAL_ERROR "expected one duostatTargets-<config>.cmake in the archive, found: ${per_configuration}")
endif()

# Byte for byte: the DLL the tests ran against, the import libraries that
# the build wrote for it, and the files from the source tree (the README for
# Windows users, not the repository's).
foreach(pair
        "bin/duostat.dll|${DLL}"
        "lib/${import_library_name}|${IMPORT_LIBRARY}"
        ${msvc_pair}
        "include/duostat.h|${SOURCE_DIR}/include/duostat.h"
        "lib/duostat.def|${SOURCE_DIR}/platform/windows/duostat.def"
        "README.txt|${SOURCE_DIR}/platform/windows/README-windows.txt"
        "LICENSE|${SOURCE_DIR}/LICENSE"
        "examples/windows_host.c|${SOURCE_DIR}/examples/windows_host.c")
    string(REPLACE "|" ";" pair "${pair}")
    list(GET pair 0 inside)
    list(GET pair 1 original)
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${top}/${inside} ${original}
        RESULT_VARIABLE different)
    if(different)
        message(FATAL_ERROR "${inside} in the archive differs from ${original}")
    endif()
endforeach()

# The archive's name promises the DLL's architecture: the PE header's
# machine field, 0x014c for x86 and 0x8664 for x64.
if(DEFINED MACHINE)
    file(READ ${top}/bin/duostat.dll e_lfanew OFFSET 60 LIMIT 4 HEX)
    string(REGEX REPLACE "^(..)(..)(..)(..)$" "\\4\\3\\2\\1" e_lfanew "${e_lfanew}")
    math(EXPR machine_offset "0x${e_lfanew} + 4")
    file(READ ${top}/bin/duostat.dll machine OFFSET ${machine_offset} LIMIT 2 HEX)
    string(REGEX REPLACE "^(..)(..)$" "\\2\\1" machine "${machine}")
    if(NOT machine STREQUAL MACHINE)
        message(FATAL_ERROR "bin/duostat.dll in ${PACKAGE_NAME}.zip is for machine 0x${machine}, not 0x${MACHINE}")
    endif()
endif()

file(SHA256 ${top}/bin/duostat.dll digest)
file(SIZE ${archive} size)
message(STATUS "${PACKAGE_NAME}.zip (${size} bytes): ${count} + ${expected}; duostat.dll sha256 ${digest}")
