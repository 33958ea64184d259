# The import libraries of duostat.dll for its two kinds of clients: MinGW's
# (libduostat.dll.a, the target's linker file) and Visual Studio's
# (duostat.lib, beside it). Both resolve the names a client's compiler asks
# for to the DLL's plain, undecorated exports.
#
# On x86 a client compiled against the __stdcall prototype asks for
# _Pearson@32, while the import library that ld writes from the module
# definition names the import _Pearson. Both import libraries are therefore
# made from a second module definition that lists the decorated names
# (Pearson@32 @2), with the decoration removed from the name that is
# imported (--kill-at, -k): dlltool's for MinGW, which replaces the linker's
# import library after every link, and llvm-dlltool's in the short import
# format that the Visual Studio linker reads.
#
# On x64 there is no decoration: the import library that ld writes from the
# module definition already names the imports as clients ask for them, and
# duostat.lib is made from the module definition as it is.
function(duostat_mingw_import_library target module_definition)
    find_program(DUOSTAT_LLVM_DLLTOOL NAMES llvm-dlltool llvm-dlltool-14
        DOC "llvm-dlltool, which writes the Visual Studio import library duostat.lib")
    if(NOT DUOSTAT_LLVM_DLLTOOL)
        message(FATAL_ERROR "llvm-dlltool (Debian package llvm) is needed for duostat.lib, "
            "the Visual Studio import library; scripts/install-dependencies.sh installs it")
    endif()
    set(msvc_import_library $<TARGET_LINKER_FILE_DIR:${target}>/duostat.lib)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${module_definition})

    if(NOT CMAKE_SIZEOF_VOID_P EQUAL 4)
        add_custom_command(TARGET ${target} POST_BUILD
            COMMAND ${DUOSTAT_LLVM_DLLTOOL} -m i386:x86-64 -d ${module_definition} -l ${msvc_import_library}
            COMMENT "Writing duostat.lib, the Visual Studio import library of duostat.dll"
            VERBATIM)
        return()
    endif()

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
        COMMAND ${DUOSTAT_LLVM_DLLTOOL} -m i386 -k -d ${imports_def} -l ${msvc_import_library}
        COMMENT "Writing the import libraries of duostat.dll for MinGW and for Visual Studio"
        VERBATIM)
endfunction()
