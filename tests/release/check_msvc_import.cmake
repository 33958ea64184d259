# The Visual Studio route to duostat.dll: msvc_caller.c compiled for the
# MSVC target by clang and linked by lld-link against duostat.lib alone,
# once through the public header and once through the caller's own
# dllimport declarations, then run beside the DLL (under the emulator when
# cross-compiling). Linking proves that the import library defines what the
# compiler asks for; the program's import table must name exactly the DLL's
# exports (Wine would otherwise load it with stubs that crash when called),
# and running it proves the calls reach the right functions.
#
#   cmake -DCLANG=<clang> -DLLD_LINK=<lld-link> -DOBJDUMP=<objdump for the target>
#         -DTARGET=<i686|x86_64>-pc-windows-msvc
#         -DMACHINE=<x86|x64> -DIMPORT_LIBRARY=<duostat.lib> -DDLL=<duostat.dll>
#         -DINCLUDE_DIR=<public headers> -DSOURCE=<msvc_caller.c> -DWORK_DIR=<scratch>
#         [-DEMULATOR=<cmd;args>] -P check_msvc_import.cmake
foreach(required CLANG LLD_LINK OBJDUMP TARGET MACHINE IMPORT_LIBRARY DLL INCLUDE_DIR SOURCE WORK_DIR)
    if(NOT DEFINED ${required} OR "${${required}}" MATCHES "NOTFOUND$")
        message(FATAL_ERROR "${required} is not set (clang comes with Debian's clang, lld-link with lld)")
    endif()
endforeach()

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
file(COPY ${DLL} DESTINATION ${WORK_DIR})

function(run what)
    execute_process(COMMAND ${ARGN} WORKING_DIRECTORY ${WORK_DIR}
        RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "${what} failed (${status}):\n${out}\n${err}")
    endif()
endfunction()

# The names in objdump -p's listing of a PE file: those its import table
# asks of duostat.dll, or those its export table offers.
function(pe_names file kind result)
    execute_process(COMMAND ${OBJDUMP} -p ${file} RESULT_VARIABLE status OUTPUT_VARIABLE listing ERROR_VARIABLE err)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "${OBJDUMP} -p ${file} failed (${status}): ${err}")
    endif()
    if(kind STREQUAL imports)
        # "\tDLL Name: duostat.dll", a heading, then "\t<vma>\t <hint>  <name>"
        # lines up to an empty one.
        string(REGEX MATCH "DLL Name: duostat\\.dll\n[^\n]*\n([^\n]+\n)*" block "${listing}")
        set(entry "\t[0-9a-fA-F]+\t +[0-9]+  ([^\n]+)")
    else()
        string(REGEX MATCH "\\[Ordinal/Name Pointer\\] Table[^\n]*\n([^\n]+\n)*" block "${listing}")
        set(entry "\t\\[ *[0-9]+\\] ([^\n]+)")
    endif()
    string(REGEX MATCHALL "${entry}" lines "${block}")
    set(names)
    foreach(line IN LISTS lines)
        string(REGEX REPLACE "${entry}" "\\1" name "${line}")
        list(APPEND names ${name})
    endforeach()
    list(SORT names)
    set(${result} "${names}" PARENT_SCOPE)
endfunction()

pe_names(${DLL} exports exported)
list(LENGTH exported count)
if(count EQUAL 0)
    message(FATAL_ERROR "found no exports in ${OBJDUMP} -p ${DLL}")
endif()

set(wrong_values "Pearson's r" "Kendall's tau" "Spearman's rs" "Spearman's sum of squared rank differences")
foreach(variant header dllimport)
    set(defines)
    if(variant STREQUAL dllimport)
        set(defines -DDUOSTAT_CALLER_DLLIMPORT)
    endif()
    run("compiling the ${variant} caller"
        ${CLANG} --target=${TARGET} -ffreestanding -O2 -I${INCLUDE_DIR} ${defines}
        -c ${SOURCE} -o ${WORK_DIR}/${variant}.obj)
    # No C runtime and no default libraries: the import library is the only
    # place the three functions can come from.
    run("linking the ${variant} caller against ${IMPORT_LIBRARY}"
        ${LLD_LINK} /nologo /machine:${MACHINE} /subsystem:console /entry:start /nodefaultlib
        /out:${WORK_DIR}/${variant}.exe ${WORK_DIR}/${variant}.obj ${IMPORT_LIBRARY})
    pe_names(${WORK_DIR}/${variant}.exe imports imported)
    if(NOT imported STREQUAL exported)
        message(FATAL_ERROR "the ${variant} caller imports [${imported}] from duostat.dll, "
            "which exports [${exported}]: ${IMPORT_LIBRARY} does not map the names the compiler asks for")
    endif()
    execute_process(COMMAND ${EMULATOR} ${WORK_DIR}/${variant}.exe WORKING_DIRECTORY ${WORK_DIR}
        RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT status EQUAL 0)
        if(status GREATER_EQUAL 101 AND status LESS_EQUAL 104)
            math(EXPR index "${status} - 101")
            list(GET wrong_values ${index} value)
            message(FATAL_ERROR "the ${variant} caller linked against duostat.lib got a wrong ${value}")
        endif()
        message(FATAL_ERROR "the ${variant} caller linked against duostat.lib did not run (${status}):\n${out}\n${err}")
    endif()
    message(STATUS "${variant} caller: linked by lld-link against duostat.lib, ran, every value right")
endforeach()
