# Runs FIRST and SECOND (each a ;-separated command line, with EMULATOR
# before it when set) and fails unless both succeed and print the same lines.
foreach(which FIRST SECOND)
    execute_process(COMMAND ${EMULATOR} ${${which}} OUTPUT_VARIABLE out_${which} RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "${${which}} failed: ${status}")
    endif()
    string(REPLACE "\r" "" out_${which} "${out_${which}}")
endforeach()
if(NOT out_FIRST STREQUAL out_SECOND)
    message(FATAL_ERROR "outputs differ:\n${out_FIRST}\n---\n${out_SECOND}")
endif()
message(STATUS "same output:\n${out_FIRST}")
