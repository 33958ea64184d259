# The import library that ld writes from the module definition names the
# imports _Pearson, while a MinGW client compiled against the __stdcall
# prototype asks for _Pearson@32. dlltool with --kill-at makes one that
# resolves the decorated references to the plain exported names; it replaces
# the linker's import library after every link.
#
# On x64 there is no decoration: the import library that ld writes from the
# module definition already names the imports as clients ask for them.
function(duostat_mingw_import_library target module_definition)
    if(NOT CMAKE_SIZEOF_VOID_P EQUAL 4)
        return()
    endif()
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${module_definition})
    file(STRINGS ${module_definition} lines)
    set(imports "LIBRARY \"duostat.dll\"\nEXPORTS\n")
    foreach(line IN LISTS lines)
        # Every export takes eight 32-bit arguments: 32 bytes.
        if(line MATCHES "^[ \t]+([A-Za-z_][A-Za-z0-9_]*)[ \t]+@([0-9]+)")
            string(APPEND imports "    ${CMAKE_MATCH_1}@32 @${CMAKE_MATCH_2}\n")
        endif()
    endforeach()
    set(imports_def ${CMAKE_BINARY_DIR}/duostat_imports.def)
    file(WRITE ${imports_def} ${imports})
    add_custom_command(TARGET ${target} POST_BUILD
        COMMAND ${CMAKE_DLLTOOL} --kill-at --input-def ${imports_def}
                --dllname duostat.dll --output-lib $<TARGET_LINKER_FILE:${target}>
        COMMENT "Writing the import library of duostat.dll"
        VERBATIM)
endfunction()
