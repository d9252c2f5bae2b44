#!/usr/bin/env bash
# The minimum CMake version is one number: the build, the VeskLua module
# (its check and its message), the example project and the README agree.
#   cmake_version.sh SOURCE
set -euo pipefail
source=$1
fail() { echo "FAIL: $*" >&2; exit 1; }

build=$(sed -n 's/^cmake_minimum_required(VERSION \([0-9.]*\))$/\1/p' "$source/CMakeLists.txt")
[ -n "$build" ] || fail "no cmake_minimum_required in CMakeLists.txt"
check() {  # check WHERE VERSIONS...
  local where=$1 v
  shift
  [ $# -gt 0 ] || fail "$where names no CMake version"
  for v in "$@"; do
    [ "$v" = "$build" ] || fail "$where names CMake $v, CMakeLists.txt $build"
  done
}
# shellcheck disable=SC2046
check cmake/VeskLua.cmake $(grep -oE 'VERSION_LESS [0-9.]+|CMake [0-9.]+ or newer' "$source/cmake/VeskLua.cmake" | grep -oE '[0-9.]+$')
check examples/cmake-project $(sed -n 's/^cmake_minimum_required(VERSION \([0-9.]*\))$/\1/p' "$source/examples/cmake-project/CMakeLists.txt")
check README.md $(grep -oE 'CMake [0-9]+\.[0-9]+(\.[0-9]+)? or newer' "$source/README.md" | grep -oE '[0-9][0-9.]*[0-9]')
echo "CMake $build everywhere"
