# VeskLua: build Lua chunks from vesk sources with veskpp and vesk2lua.
#
#   vesk_add_lua(OUTPUT <file.lua> SOURCE <file.vesk>
#                [INCLUDE_DIRS <dir>...] [DEFINES <name>[=<definition>]...]
#                [NO_STRICT] [NO_LINE_MARKERS] [NO_SOURCE_DIR])
#
# Adds a custom command that makes OUTPUT from SOURCE in two steps:
#
#   veskpp --strict --line-markers --depfile <OUTPUT>.d --deptarget <OUTPUT>
#          -I <directory of SOURCE> -I <dir>... -D <define>... <SOURCE> <OUTPUT>.vpp
#   vesk2lua --strict <OUTPUT>.vpp <OUTPUT>.tmp, then renamed to <OUTPUT>
#
# --strict makes every warning fail the build (NO_STRICT: warnings are
# written and the build goes on); --line-markers lets vesk2lua report its
# findings at the source file and line (NO_LINE_MARKERS: at the lines of
# <OUTPUT>.vpp).  The directory of SOURCE is searched for includes first
# (NO_SOURCE_DIR: it is not).
#
# The preprocessed text <OUTPUT>.vpp is kept beside OUTPUT; veskpp writes the
# files that the run included into <OUTPUT>.d as a rule for OUTPUT, which the
# build tool reads as the command's DEPFILE, so that a change in an included
# file rebuilds OUTPUT and nothing else.  (The rule names OUTPUT, the
# command's first output, because ninja reads a depfile only for that one.)  OUTPUT is replaced only when both programs succeeded, so
# a failed run leaves it older than its sources and the next build tries again.
#
# A relative OUTPUT is taken in the current binary directory, a relative
# SOURCE and relative INCLUDE_DIRS in the current source directory.  The
# commands run in the current binary directory and are given absolute paths
# only.  The include search is veskpp's: the name as written (absolute, or
# relative to the binary directory), then the directory of SOURCE, then each
# of INCLUDE_DIRS in order.
#
# The command is attached to no target of its own: list OUTPUT among the
# sources or DEPENDS of a target, for instance
#   add_custom_target(game_data ALL DEPENDS main.lua)
#
# The programs are the imported executables vesk::veskpp and vesk::vesk2lua
# that find_package(vesk) defines; a project that builds vesk itself may set
# VESK_VESKPP and VESK_VESK2LUA to other executable targets or to full paths
# of the programs instead.

if(CMAKE_VERSION VERSION_LESS 3.20)
  message(FATAL_ERROR "VeskLua needs CMake 3.20 or newer (DEPFILE with every generator)")
endif()
include_guard(GLOBAL)

function(vesk_add_lua)
  cmake_parse_arguments(PARSE_ARGV 0 arg "NO_STRICT;NO_LINE_MARKERS;NO_SOURCE_DIR" "OUTPUT;SOURCE" "INCLUDE_DIRS;DEFINES")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "vesk_add_lua: unknown arguments: ${arg_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT arg_OUTPUT OR NOT arg_SOURCE)
    message(FATAL_ERROR "vesk_add_lua: OUTPUT and SOURCE are required")
  endif()

  if(DEFINED VESK_VESKPP)
    set(veskpp "${VESK_VESKPP}")
  elseif(TARGET vesk::veskpp)
    set(veskpp vesk::veskpp)
  else()
    message(FATAL_ERROR "vesk_add_lua: no veskpp; call find_package(vesk) first")
  endif()
  if(DEFINED VESK_VESK2LUA)
    set(vesk2lua "${VESK_VESK2LUA}")
  elseif(TARGET vesk::vesk2lua)
    set(vesk2lua vesk::vesk2lua)
  else()
    message(FATAL_ERROR "vesk_add_lua: no vesk2lua; call find_package(vesk) first")
  endif()

  get_filename_component(output "${arg_OUTPUT}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_BINARY_DIR}")
  get_filename_component(source "${arg_SOURCE}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  set(preprocessed "${output}.vpp")
  set(depfile "${output}.d")

  set(strict "")
  if(NOT arg_NO_STRICT)
    set(strict --strict)
  endif()
  set(options ${strict})
  if(NOT arg_NO_LINE_MARKERS)
    list(APPEND options --line-markers)
  endif()
  if(NOT arg_NO_SOURCE_DIR)
    get_filename_component(source_dir "${source}" DIRECTORY)
    list(APPEND options -I "${source_dir}")
  endif()
  foreach(dir IN LISTS arg_INCLUDE_DIRS)
    get_filename_component(dir "${dir}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    list(APPEND options -I "${dir}")
  endforeach()
  foreach(define IN LISTS arg_DEFINES)
    list(APPEND options -D "${define}")
  endforeach()

  file(RELATIVE_PATH shown "${CMAKE_BINARY_DIR}" "${output}")
  get_filename_component(output_dir "${output}" DIRECTORY)
  add_custom_command(
    OUTPUT "${output}" "${preprocessed}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${output_dir}"
    COMMAND ${veskpp} --depfile "${depfile}" --deptarget "${output}" ${options} "${source}" "${preprocessed}"
    COMMAND ${vesk2lua} ${strict} "${preprocessed}" "${output}.tmp"
    COMMAND "${CMAKE_COMMAND}" -E rename "${output}.tmp" "${output}"
    MAIN_DEPENDENCY "${source}"
    DEPENDS ${veskpp} ${vesk2lua}
    DEPFILE "${depfile}"
    WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}"
    COMMENT "Generating Lua ${shown}"
    VERBATIM)
endfunction()
