#!/usr/bin/env bash
# Adds the vesk source tree to another project with add_subdirectory and
# checks that the project builds Lua with vesk_add_lua, that vesk's tests are
# off (so GoogleTest is not looked for), and that vesk leaves the project's
# build type and packaging alone; then that vesk's own build needs GoogleTest
# only when its tests are on.
#   subproject.sh SOURCE WORKDIR LUA
set -euo pipefail
source=$1 work=$2 lua=$3
rm -rf "$work"
mkdir -p "$work/parent"
work=$(cd "$work" && pwd)

fail() { echo "FAIL: $*" >&2; exit 1; }

cat > "$work/parent/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.20)
project(parent LANGUAGES C CXX)
add_subdirectory("$source" vesk)
include("$source/cmake/VeskLua.cmake")
vesk_add_lua(OUTPUT hero.lua SOURCE hero.vesk DEFINES HP=100)
add_custom_target(game_data ALL DEPENDS hero.lua)
CMAKE
cat > "$work/parent/hero.vesk" <<'VESK'
\begin{def} hp : int \end{def}
\begin{data} hp : \HP \end{data}
VESK

# A GoogleTest that cannot be found: a vesk that looked for it would fail here.
out=$work/build
cmake -S "$work/parent" -B "$out" -G Ninja -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON > "$work/configure.log" 2>&1 \
  || { cat "$work/configure.log" >&2; fail "configuring a project with vesk as a subproject failed"; }
cmake --build "$out" > "$work/build.log" 2>&1 || { cat "$work/build.log" >&2; fail "the build failed"; }
hp=$("$lua" -e "dofile('$out/hero.lua') io.write(data.hp)") || fail "hero.lua does not load"
[ "$hp" = 100 ] || fail "hero.lua: hp is '$hp', expected 100"

tests=$(cd "$out" && ctest -N | sed -n 's/^Total Tests: //p')
[ "$tests" = 0 ] || fail "the project has $tests tests, expected none of vesk's"
type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$out/CMakeCache.txt")
[ -z "$type" ] || fail "vesk set the project's build type to '$type'"
[ ! -e "$out/CPackConfig.cmake" ] || fail "vesk set up CPack for the project"
echo "ok: vesk as a subproject: Lua built, no tests, no GoogleTest, build type and CPack left alone"

# vesk's own build: GoogleTest is needed for the tests only.
cmake -S "$source" -B "$work/own-off" -G Ninja -DBUILD_TESTING=OFF -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
  > "$work/own-off.log" 2>&1 || { cat "$work/own-off.log" >&2; fail "vesk without tests looked for GoogleTest"; }
if cmake -S "$source" -B "$work/own-on" -G Ninja -DBUILD_TESTING=ON -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
     > "$work/own-on.log" 2>&1; then
  fail "vesk with tests configured without GoogleTest"
fi
grep -q GTest "$work/own-on.log" || { cat "$work/own-on.log" >&2; fail "vesk with tests failed, but not for GoogleTest"; }
echo "ok: vesk's own build needs GoogleTest only with its tests"
