# Compiles the programs of js/types-check/ against the package's tarball
# with the TypeScript of that folder's lock file: an ES module and a
# CommonJS module that use the package, each with lines that must be type
# errors (an output or a measure that does not exist), marked
# @ts-expect-error, on which tsc fails when they are not.
#   cmake -DTARBALL=... -DSOURCE=<js/types-check> -DWORK=<folder> -P check_types.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/node_modules/duostat)
file(GLOB inputs ${SOURCE}/*)
file(COPY ${inputs} DESTINATION ${WORK})
execute_process(
    COMMAND npm ci --prefer-offline --no-audit --no-fund --ignore-scripts --loglevel=error
    WORKING_DIRECTORY ${WORK}
    RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "npm ci of the TypeScript of ${SOURCE}/package-lock.json failed: ${status}")
endif()
# The package as npm unpacks it (it has no dependencies), beside TypeScript.
execute_process(
    COMMAND ${CMAKE_COMMAND} -E tar xzf ${TARBALL}
    WORKING_DIRECTORY ${WORK}
    RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "cannot unpack ${TARBALL}")
endif()
file(REMOVE_RECURSE ${WORK}/node_modules/duostat)
file(RENAME ${WORK}/package ${WORK}/node_modules/duostat)
execute_process(
    COMMAND ${WORK}/node_modules/.bin/tsc -p ${WORK}
    WORKING_DIRECTORY ${WORK}
    RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "the programs of ${SOURCE} do not type-check against the package as they should")
endif()
