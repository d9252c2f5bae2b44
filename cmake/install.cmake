# Installation of both programs, the manual pages, the CMake package
# configuration with the VeskLua module, the editor files and shell
# completions of misc/, the licence, and the Debian package (cpack -G DEB).
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(VESK_INSTALL_CMAKEDIR "${CMAKE_INSTALL_LIBDIR}/cmake/vesk"
    CACHE STRING "Where the CMake package configuration of vesk is installed (relative to the prefix)")

install(TARGETS vesk2lua veskpp EXPORT veskTargets
        RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
install(FILES "${PROJECT_SOURCE_DIR}/man/vesk2lua.1" "${PROJECT_SOURCE_DIR}/man/veskpp.1"
        DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
install(FILES "${PROJECT_SOURCE_DIR}/man/vesk.5" DESTINATION "${CMAKE_INSTALL_MANDIR}/man5")
install(FILES "${PROJECT_SOURCE_DIR}/LICENSE" DESTINATION "${CMAKE_INSTALL_DOCDIR}")

# Editor support: Vim reads PREFIX/share/vim/vimfiles when PREFIX is /usr
# (elsewhere add the directory to 'runtimepath'); the TextMate grammar is
# for the editors that import one (Sublime Text, ...), and with its manifest
# the directory is a VS Code extension.
set(VESK_INSTALL_VIMDIR "${CMAKE_INSTALL_DATADIR}/vim/vimfiles"
    CACHE STRING "Where the Vim files of vesk are installed (relative to the prefix)")
foreach(kind syntax ftdetect compiler)
  install(FILES "${PROJECT_SOURCE_DIR}/misc/vim/${kind}/vesk.vim" DESTINATION "${VESK_INSTALL_VIMDIR}/${kind}")
endforeach()
install(FILES "${PROJECT_SOURCE_DIR}/misc/textmate/vesk.tmLanguage.json"
              "${PROJECT_SOURCE_DIR}/misc/textmate/package.json"
              "${PROJECT_SOURCE_DIR}/misc/textmate/language-configuration.json"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/vesk/textmate")

# Shell completions: bash-completion loads a file named after the command.
install(FILES "${PROJECT_SOURCE_DIR}/misc/completions/vesk.bash"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/bash-completion/completions" RENAME veskpp)
install(FILES "${PROJECT_SOURCE_DIR}/misc/completions/vesk.bash"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/bash-completion/completions" RENAME vesk2lua)
# zsh looks in PREFIX/share/zsh/site-functions, and Debian's zsh reads the
# completions of packages from /usr/share/zsh/vendor-completions: the
# directory follows the prefix given at install time unless it is set here.
set(VESK_INSTALL_ZSHDIR "" CACHE STRING
    "Where _vesk, the zsh completion, is installed (relative to the prefix; empty: by the prefix)")
if(VESK_INSTALL_ZSHDIR)
  install(FILES "${PROJECT_SOURCE_DIR}/misc/completions/_vesk" DESTINATION "${VESK_INSTALL_ZSHDIR}")
else()
  install(CODE "
    if(CMAKE_INSTALL_PREFIX STREQUAL \"/usr\")
      set(vesk_zshdir vendor-completions)
    else()
      set(vesk_zshdir site-functions)
    endif()
    file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/zsh/\${vesk_zshdir}\"
         TYPE FILE FILES \"${PROJECT_SOURCE_DIR}/misc/completions/_vesk\")")
endif()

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
set(VESK_PACKAGE_MAINTAINER "the vesk authors <vesk@users.invalid>"
    CACHE STRING "Maintainer field of the Debian package (\"Name <address>\")")
# The default of vesk 0.1.1 and before named a host that Debian rejects.
if(VESK_PACKAGE_MAINTAINER STREQUAL "vesk developers <vesk@localhost>")
  set_property(CACHE VESK_PACKAGE_MAINTAINER PROPERTY VALUE "the vesk authors <vesk@users.invalid>")
endif()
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
       "included files, the authors' guide to the format (vesk(5)), Vim and\n"
       "TextMate syntax files, and bash and zsh completions.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${VESK_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION "devel")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# The package's copyright file, in Debian's machine-readable form, holds the
# licence of LICENSE (which Debian calls Expat); cmake/debian/prebuild.cmake
# puts it and the changelog in place and compresses the manual pages.
file(STRINGS "${PROJECT_SOURCE_DIR}/LICENSE" licence_lines)
list(FIND licence_lines "Copyright (c) 2026 the vesk authors" at)
if(at LESS 0)
  message(FATAL_ERROR "LICENSE has no line \"Copyright (c) 2026 the vesk authors\"")
endif()
math(EXPR at "${at} + 2")
list(SUBLIST licence_lines ${at} -1 licence_lines)
set(licence "")
foreach(line IN LISTS licence_lines)
  if(line STREQUAL "")
    string(APPEND licence " .\n")
  else()
    string(APPEND licence " ${line}\n")
  endif()
endforeach()
set(CPACK_VESK_DEBIAN_DIR "${PROJECT_BINARY_DIR}/debian")
file(WRITE "${CPACK_VESK_DEBIAN_DIR}/copyright"
     "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
     "Upstream-Name: vesk\n"
     "\n"
     "Files: *\n"
     "Copyright: 2026 the vesk authors\n"
     "License: Expat\n"
     "${licence}")
configure_file("${CMAKE_CURRENT_LIST_DIR}/debian/changelog" "${CPACK_VESK_DEBIAN_DIR}/changelog" @ONLY)
# Static programs depend on no package; lintian takes a static
# position-independent program for a shared library that names none of the
# libraries it needs, so the package says that it is meant (prebuild.cmake).
set(CPACK_VESK_STATIC "${VESK_LINK_STATIC}")
set(CPACK_PRE_BUILD_SCRIPTS "${CMAKE_CURRENT_LIST_DIR}/debian/prebuild.cmake")
include(CPack)
