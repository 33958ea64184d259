# Checks that docs/cli.md names every option that the program's usage text
# lists, so that the page keeps up with the option table:
#
#   cmake -DPROGRAM=duostat -DPAGE=docs/cli.md -P usage_documented.cmake
#
# An option line of `duostat --help` starts with two spaces and a dash; its
# options stand before the first two spaces that follow (the text column) or
# fill the line alone.
execute_process(COMMAND ${PROGRAM} --help RESULT_VARIABLE status OUTPUT_VARIABLE usage)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${PROGRAM} --help: exit status ${status}")
endif()
# One list item a line (the text's own semicolons would split lines too).
string(REPLACE ";" "," usage "${usage}")
string(REPLACE "\n" ";" lines "${usage}")
file(READ "${PAGE}" page)
set(options)
foreach(line IN LISTS lines)
    if(NOT line MATCHES "^  -")
        continue()
    endif()
    string(REGEX REPLACE "^  (-[^ ]*( [^ ]+)*)(  .*)?$" "\\1" synopsis "${line}")
    string(REGEX MATCHALL "--[a-z][a-z-]*" named "${synopsis}")
    list(APPEND options ${named})
endforeach()
list(LENGTH options count)
if(count LESS 20)
    message(FATAL_ERROR "${PROGRAM} --help lists only ${count} options: is it the usage text?")
endif()
foreach(option IN LISTS options)
    string(REGEX MATCH "${option}([^a-z-]|$)" found "${page}")
    if(NOT found)
        message(SEND_ERROR "${PAGE} does not name ${option}, which duostat --help lists")
    endif()
endforeach()
