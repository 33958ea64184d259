# What `cmake --install` puts where, the CMake package that lets another
# project write find_package(duostat) and link duostat::duostat, and (for
# the Windows build) the release ZIP that CPack makes from the same rules.
#
# The installed target is the shared library alone: duostat_core only
# contributes object files to it, so nothing of it is exported.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(DUOSTAT_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/duostat)

# The same name inside this build as for a consumer of the installed package.
add_library(duostat::duostat ALIAS duostat)

# On MinGW the ARCHIVE artefact is the file at $<TARGET_LINKER_FILE:duostat>,
# which the post-build step of DuostatImportLibrary.cmake has rewritten by the
# time anything is installed, so the installed import library is dlltool's.
install(TARGETS duostat EXPORT duostatTargets
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
    INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/duostat.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

if(WIN32)
    # The module definition, for tool chains that make their own import
    # library; Visual Studio's import library beside MinGW's; the README for
    # Windows users and the licence at the top of the tree, where a Windows
    # user unpacking the archive looks first, and the smallest host program.
    # The repository's README and docs/ are about building the project and
    # its other front doors, so they stay out of the Windows tree.
    install(FILES ${PROJECT_SOURCE_DIR}/platform/windows/duostat.def DESTINATION ${CMAKE_INSTALL_LIBDIR})
    if(MINGW)
        install(FILES $<TARGET_LINKER_FILE_DIR:duostat>/duostat.lib DESTINATION ${CMAKE_INSTALL_LIBDIR})
    endif()
    install(FILES ${PROJECT_SOURCE_DIR}/platform/windows/README-windows.txt DESTINATION . RENAME README.txt)
    install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION .)
    install(FILES ${PROJECT_SOURCE_DIR}/examples/windows_host.c DESTINATION examples)
else()
    install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
    # The pages the README links to, beside it, so that its links work where
    # it is read.
    install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs
        FILES_MATCHING PATTERN "*.md" PATTERN "*.png" PATTERN "*.svg" PATTERN "*.csv")
endif()

install(EXPORT duostatTargets
    NAMESPACE duostat::
    FILE duostatTargets.cmake
    DESTINATION ${DUOSTAT_INSTALL_CMAKEDIR})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/duostatConfig.cmake.in
    ${CMAKE_BINARY_DIR}/duostatConfig.cmake
    INSTALL_DESTINATION ${DUOSTAT_INSTALL_CMAKEDIR})
# Any 1.x satisfies a request for 1.y with y <= x. The pointer size is
# checked too, so a 64-bit consumer does not pick up the 32-bit DLL.
write_basic_package_version_file(${CMAKE_BINARY_DIR}/duostatConfigVersion.cmake
    VERSION ${PROJECT_VERSION}
    COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/duostatConfig.cmake ${CMAKE_BINARY_DIR}/duostatConfigVersion.cmake
    DESTINATION ${DUOSTAT_INSTALL_CMAKEDIR})

if(WIN32)
    # cmake --build --preset windows-x86 --target package
    #   -> build/windows-x86/release/duostat-<version>-windows-x86.zip
    # and the same with windows-x64 (scripts/build.sh makes both): one
    # archive per architecture, since a process can load only a DLL of its
    # own.
    if(CMAKE_SIZEOF_VOID_P EQUAL 4)
        set(DUOSTAT_WINDOWS_ARCHITECTURE x86)
    else()
        set(DUOSTAT_WINDOWS_ARCHITECTURE x64)
    endif()
    set(CPACK_GENERATOR ZIP)
    set(CPACK_PACKAGE_NAME duostat)
    set(CPACK_PACKAGE_VENDOR "the duostat developers")
    set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
    set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
    set(DUOSTAT_PACKAGE_FILE_NAME duostat-${PROJECT_VERSION}-windows-${DUOSTAT_WINDOWS_ARCHITECTURE})
    set(CPACK_PACKAGE_FILE_NAME ${DUOSTAT_PACKAGE_FILE_NAME})
    set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/release)
    set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
    set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/platform/windows/README-windows.txt)
    set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
    # The archive holds the very DLL that was tested: the link leaves out its
    # symbols and debug sections, so CPack has nothing to strip.
    set(CPACK_STRIP_FILES OFF)
    set(CPACK_SOURCE_GENERATOR "")
    include(CPack)
endif()
