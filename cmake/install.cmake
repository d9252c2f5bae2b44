# Installation of both programs, their manual pages, the CMake package
# configuration with the VeskLua module, and the Debian package (cpack -G DEB).
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(VESK_INSTALL_CMAKEDIR "${CMAKE_INSTALL_LIBDIR}/cmake/vesk"
    CACHE STRING "Where the CMake package configuration of vesk is installed (relative to the prefix)")

install(TARGETS vesk2lua veskpp EXPORT veskTargets
        RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
install(FILES "${PROJECT_SOURCE_DIR}/man/vesk2lua.1" "${PROJECT_SOURCE_DIR}/man/veskpp.1"
        DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")

# find_package(vesk): the imported executables vesk::vesk2lua and
# vesk::veskpp, and vesk_add_lua() from VeskLua.cmake.
install(EXPORT veskTargets NAMESPACE vesk:: FILE veskTargets.cmake
        DESTINATION "${VESK_INSTALL_CMAKEDIR}")
configure_package_config_file("${CMAKE_CURRENT_LIST_DIR}/veskConfig.cmake.in"
                              "${PROJECT_BINARY_DIR}/veskConfig.cmake"
                              INSTALL_DESTINATION "${VESK_INSTALL_CMAKEDIR}")
# The programs are built for one machine; any 0.1.x satisfies a request for 0.1.
write_basic_package_version_file("${PROJECT_BINARY_DIR}/veskConfigVersion.cmake"
                                 VERSION "${PROJECT_VERSION}" COMPATIBILITY SameMinorVersion)
install(FILES "${PROJECT_BINARY_DIR}/veskConfig.cmake" "${PROJECT_BINARY_DIR}/veskConfigVersion.cmake"
              "${CMAKE_CURRENT_LIST_DIR}/VeskLua.cmake"
        DESTINATION "${VESK_INSTALL_CMAKEDIR}")

# Debian package, made by vesk's own build only: a project that adds vesk as a
# subproject keeps its own CPack settings.
if(NOT VESK_TOP_LEVEL)
  return()
endif()
set(VESK_PACKAGE_MAINTAINER "vesk developers <vesk@localhost>"
    CACHE STRING "Maintainer field of the Debian package (\"Name <address>\")")
set(CPACK_PACKAGE_NAME "vesk")
set(CPACK_PACKAGE_VENDOR "vesk")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_CONTACT "${VESK_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "preprocessor and Lua converter for vesk data sources")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
       "vesk is a block-structured text format for data definitions and data\n"
       "records. veskpp expands the include, define and block directives of a\n"
       "vesk source; vesk2lua converts the plain vesk text into a Lua chunk that\n"
       "declares the same data as Lua tables. The package also holds a CMake\n"
       "module (vesk_add_lua) that runs both programs as build steps and tracks\n"
       "included files.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${VESK_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION "devel")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)
include(CPack)
