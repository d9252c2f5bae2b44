# Run by cpack in the staging directory of the Debian package, before the
# package is made (CPACK_PRE_BUILD_SCRIPTS): what Debian wants of an
# installed package and a plain installation has no use for.
#  - the manual pages compressed (gzip -9n: no name, no time stamp);
#  - /usr/share/doc/vesk/copyright, made from LICENSE, in its place;
#  - /usr/share/doc/vesk/changelog.gz;
#  - the programs without the .comment section (the compiler's version);
#  - for static programs, lintian's override of the tag that takes them for
#    shared libraries without dependencies.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
set(root "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
if(NOT IS_DIRECTORY "${root}/share/man")
  message(FATAL_ERROR "no manual pages in the staging directory ${root}")
endif()
find_program(gzip gzip REQUIRED)
find_program(objcopy objcopy REQUIRED)

file(GLOB_RECURSE pages "${root}/share/man/*")
foreach(page IN LISTS pages)
  if(NOT page MATCHES "\\.gz$")
    execute_process(COMMAND "${gzip}" -9nf "${page}" COMMAND_ERROR_IS_FATAL ANY)
  endif()
endforeach()

set(doc "${root}/share/doc/vesk")
file(REMOVE "${doc}/LICENSE")
file(COPY "${CPACK_VESK_DEBIAN_DIR}/copyright" DESTINATION "${doc}")
file(COPY "${CPACK_VESK_DEBIAN_DIR}/changelog" DESTINATION "${doc}")
execute_process(COMMAND "${gzip}" -9nf "${doc}/changelog" COMMAND_ERROR_IS_FATAL ANY)

file(GLOB programs "${root}/bin/*")
foreach(program IN LISTS programs)
  execute_process(COMMAND "${objcopy}" --remove-section=.comment "${program}" COMMAND_ERROR_IS_FATAL ANY)
endforeach()

if(CPACK_VESK_STATIC)
  set(overrides "")
  foreach(program IN LISTS programs)
    file(RELATIVE_PATH path "${CPACK_TEMPORARY_INSTALL_DIRECTORY}" "${program}")
    string(APPEND overrides "# a static position-independent program, which loads no library\n"
                            "vesk: shared-library-lacks-prerequisites [${path}]\n")
  endforeach()
  file(WRITE "${root}/share/lintian/overrides/vesk" "${overrides}")
endif()
