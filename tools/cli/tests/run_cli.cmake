# Runs one command (the program, through the cross-compiling emulator when
# there is one) and checks how it ended:
#
#   cmake -DSTATUS=n [-DSTDOUT=regex] [-DSTDERR=regex] [-DEMPTY_STDOUT=ON]
#         [-DINPUT=file] [-DOUTPUTS=file,file] [-DABSENT=file,file]
#         -P run_cli.cmake -- command arguments...
#
# STATUS is the exit status it must give; STDOUT and STDERR are regular
# expressions that its output streams must match; EMPTY_STDOUT requires that
# nothing at all reach standard output; INPUT is fed to its standard input.
# OUTPUTS are files that it must write, ABSENT files that it must not leave
# behind: both are removed before the run, so that a file left by an earlier
# run does not count.
set(command)
set(take OFF)
foreach(i RANGE 1 ${CMAKE_ARGC})
    if(i EQUAL CMAKE_ARGC)
        break()
    endif()
    if(take)
        list(APPEND command "${CMAKE_ARGV${i}}")
    elseif("${CMAKE_ARGV${i}}" STREQUAL "--")
        set(take ON)
    endif()
endforeach()
if(NOT command)
    message(FATAL_ERROR "run_cli.cmake: no command after --")
endif()

string(REPLACE "," ";" outputs "${OUTPUTS}")
set(output_paths)
foreach(file IN LISTS outputs)
    get_filename_component(path ${file} ABSOLUTE)
    file(REMOVE ${path})
    list(APPEND output_paths ${path})
endforeach()

string(REPLACE "," ";" absent "${ABSENT}")
set(absent_paths)
foreach(file IN LISTS absent)
    get_filename_component(path ${file} ABSOLUTE)
    file(REMOVE ${path})
    list(APPEND absent_paths ${path})
endforeach()

set(input_option)
if(DEFINED INPUT)
    set(input_option INPUT_FILE ${INPUT})
endif()
execute_process(COMMAND ${command} ${input_option}
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
message(STATUS "exit status ${status}\n--- standard output:\n${out}--- standard error:\n${err}---")

set(problems)
if(NOT "${status}" STREQUAL "${STATUS}")
    list(APPEND problems "exit status ${status}, expected ${STATUS}")
endif()
if(DEFINED STDOUT AND NOT out MATCHES "${STDOUT}")
    list(APPEND problems "standard output does not match: ${STDOUT}")
endif()
if(DEFINED STDERR AND NOT err MATCHES "${STDERR}")
    list(APPEND problems "standard error does not match: ${STDERR}")
endif()
if(EMPTY_STDOUT AND NOT out STREQUAL "")
    list(APPEND problems "something was written to standard output")
endif()
foreach(file IN LISTS output_paths)
    if(NOT EXISTS ${file})
        list(APPEND problems "${file} was not written")
    endif()
endforeach()
foreach(file IN LISTS absent_paths)
    if(EXISTS ${file})
        list(APPEND problems "${file} was left behind")
    endif()
endforeach()
if(problems)
    string(REPLACE ";" "\n  " problems "${problems}")
    message(FATAL_ERROR "\n  ${problems}")
endif()
