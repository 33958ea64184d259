# Installs a build tree into a fresh prefix, checks that the installed files
# are where they belong, then configures, builds and runs the consumer
# project against that prefix as an outside project would.
#
#   cmake -DBUILD_DIR=<build tree> -DCONSUMER_DIR=<tests/consumer>
#         -DWORK_DIR=<scratch> -DGENERATOR=<generator> [-DMAKE_PROGRAM=<path>]
#         [-DCONFIG=<config>] [-DTOOLCHAIN_FILE=<file>] [-DEMULATOR=<cmd;args>]
#         [-DEXECUTABLE_SUFFIX=.exe] [-DC_COMPILER=<cc>] [-DC_FLAGS=<flags>]
#         -DEXPECTED=<relative paths> -P install_consumer.cmake
foreach(required BUILD_DIR CONSUMER_DIR WORK_DIR GENERATOR EXPECTED)
    if(NOT DEFINED ${required})
        message(FATAL_ERROR "${required} is not set")
    endif()
endforeach()

function(run what)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "${what} failed (${status}):\n${out}\n${err}")
    endif()
    set(run_output "${out}" PARENT_SCOPE)
endfunction()

set(prefix ${WORK_DIR}/prefix)
set(consumer_build ${WORK_DIR}/consumer-build)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})

set(config_args)
if(CONFIG)
    set(config_args --config ${CONFIG})
endif()
run("cmake --install" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix} ${config_args})

foreach(path IN LISTS EXPECTED)
    if(NOT EXISTS ${prefix}/${path})
        file(GLOB_RECURSE installed RELATIVE ${prefix} ${prefix}/*)
        string(REPLACE ";" "\n  " installed "${installed}")
        message(FATAL_ERROR "${path} was not installed; the prefix holds:\n  ${installed}")
    endif()
endforeach()
message(STATUS "installed into ${prefix}: ${EXPECTED}")

set(configure_args -S ${CONSUMER_DIR} -B ${consumer_build} -G ${GENERATOR} -DCMAKE_PREFIX_PATH=${prefix})
if(MAKE_PROGRAM)
    list(APPEND configure_args -DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM})
endif()
if(C_COMPILER)
    list(APPEND configure_args -DCMAKE_C_COMPILER=${C_COMPILER})
endif()
if(C_FLAGS)
    list(APPEND configure_args "-DCMAKE_C_FLAGS=${C_FLAGS}")
endif()
if(CONFIG)
    list(APPEND configure_args -DCMAKE_BUILD_TYPE=${CONFIG})
endif()
if(TOOLCHAIN_FILE)
    # A cross tool chain confines find_package to its own root, under which
    # it re-roots every prefix it is given; a prefix that is also the
    # staging prefix is searched as it stands. The consumer's run path names
    # the library's folder under the install prefix, which is the prefix
    # itself here.
    list(APPEND configure_args -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN_FILE} -DCMAKE_STAGING_PREFIX=${prefix}
         -DCMAKE_INSTALL_PREFIX=${prefix})
endif()
run("configuring the consumer" ${CMAKE_COMMAND} ${configure_args})

# The package must have come from the prefix, not from a registry or from
# the build tree.
file(STRINGS ${consumer_build}/CMakeCache.txt found REGEX "^duostat_DIR:")
string(REGEX REPLACE "^duostat_DIR:[A-Z]+=" "" found "${found}")
string(FIND "${found}/" "${prefix}/" position)
if(NOT position EQUAL 0)
    message(FATAL_ERROR "the consumer found duostat in '${found}', not under ${prefix}")
endif()

run("building the consumer" ${CMAKE_COMMAND} --build ${consumer_build} ${config_args})

set(program ${consumer_build}/duostat_consumer${EXECUTABLE_SUFFIX})
run("running the consumer" ${EMULATOR} ${program})
message("${run_output}")
