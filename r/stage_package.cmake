# Stages the R source package in OUTPUT_DIR/stage/duostat and builds its
# tarball in OUTPUT_DIR with `R CMD build`. Run by the r-package target:
#   cmake -DPROJECT_DIR=... -DPACKAGE_DIR=... -DOUTPUT_DIR=... -DVERSION=...
#         -DR_EXECUTABLE=... [-DDIGEST_PROGRAM=... -DLIBRARY=...] -P stage_package.cmake
# The package is r/ as committed, plus under src/duostat/ the library's
# sources (src/, include/) and the engine's (engine/src, engine/include), its
# Version set to the project's, and with DIGEST_PROGRAM the native library's
# digest as tests/testthat/digest-native.txt.
set(stage ${OUTPUT_DIR}/stage/duostat)
file(REMOVE_RECURSE ${OUTPUT_DIR}/stage)
file(MAKE_DIRECTORY ${stage})

file(COPY ${PACKAGE_DIR}/ DESTINATION ${stage}
    PATTERN CMakeLists.txt EXCLUDE
    PATTERN stage_package.cmake EXCLUDE
    PATTERN .gitignore EXCLUDE
    PATTERN bench EXCLUDE
    PATTERN src/duostat EXCLUDE
    PATTERN Makevars EXCLUDE
    PATTERN *.o EXCLUDE
    PATTERN *.so EXCLUDE)

# Every file of them (sources, headers and the fragments they include);
# configure compiles each .cpp.
foreach(part src include engine/src engine/include)
    file(COPY ${PROJECT_DIR}/${part}/ DESTINATION ${stage}/src/duostat/${part})
endforeach()

file(READ ${stage}/DESCRIPTION description)
string(REGEX REPLACE "\nVersion: [^\n]*" "\nVersion: ${VERSION}" description "${description}")
file(WRITE ${stage}/DESCRIPTION "${description}")

if(DIGEST_PROGRAM)
    execute_process(COMMAND ${DIGEST_PROGRAM} 53 ${LIBRARY}
        OUTPUT_FILE ${stage}/tests/testthat/digest-native.txt
        RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "the digest program failed (${status})")
    endif()
endif()

file(REMOVE ${OUTPUT_DIR}/duostat_${VERSION}.tar.gz)
execute_process(COMMAND ${R_EXECUTABLE} CMD build --no-manual ${stage}
    WORKING_DIRECTORY ${OUTPUT_DIR}
    RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT EXISTS ${OUTPUT_DIR}/duostat_${VERSION}.tar.gz)
    message(FATAL_ERROR "R CMD build failed (${status})")
endif()
