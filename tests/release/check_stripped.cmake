# Fails when any of the given PE files has a debug section (.debug_info,
# .debug_line and the like, which GCC writes and which the link keeps unless
# told to strip): what ships carries code and data alone.
#
#   cmake -DOBJDUMP=<objdump for the target> -DFILES=<file;file...> -P check_stripped.cmake
foreach(required OBJDUMP FILES)
    if(NOT DEFINED ${required})
        message(FATAL_ERROR "${required} is not set")
    endif()
endforeach()

foreach(file IN LISTS FILES)
    execute_process(COMMAND ${OBJDUMP} -h ${file}
        RESULT_VARIABLE status OUTPUT_VARIABLE sections ERROR_VARIABLE err)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "${OBJDUMP} -h ${file} failed (${status}): ${err}")
    endif()
    # objdump lists each section as "  <index> <name> <size> ...".
    string(REGEX MATCHALL "\n +[0-9]+ +\\.debug_[A-Za-z_.]*" debug "${sections}")
    if(debug)
        string(REGEX REPLACE "\n +[0-9]+ +" " " debug "${debug}")
        file(SIZE ${file} size)
        message(FATAL_ERROR "${file} (${size} bytes) carries debug sections:${debug}")
    endif()
    # A listing without any section would pass the check above vacuously.
    if(NOT sections MATCHES "\n +[0-9]+ +\\.text")
        message(FATAL_ERROR "no .text section in the listing of ${file}:\n${sections}")
    endif()
    file(SIZE ${file} size)
    message(STATUS "${file}: ${size} bytes, no debug sections")
endforeach()
