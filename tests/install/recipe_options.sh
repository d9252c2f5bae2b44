#!/usr/bin/env bash
# vesk_add_lua's defaults and options: --strict fails the build on a
# warning (NO_STRICT lets it through), --line-markers makes vesk2lua name
# the source file and line (NO_LINE_MARKERS: the lines of the .vpp file),
# and the source's own directory is searched for includes (NO_SOURCE_DIR:
# it is not).
#   recipe_options.sh SOURCE WORKDIR VESKPP VESK2LUA LUA
set -uo pipefail
source=$1 work=$2 veskpp=$3 vesk2lua=$4 lua=$5
rm -rf "$work"
mkdir -p "$work/parent/src"
work=$(cd "$work" && pwd)
fail() { echo "FAIL: $*" >&2; exit 1; }

cat > "$work/parent/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.20)
project(parent NONE)
set(VESK_VESKPP "$veskpp")
set(VESK_VESK2LUA "$vesk2lua")
include("$source/cmake/VeskLua.cmake")
vesk_add_lua(OUTPUT strict.lua SOURCE src/main.vesk)
vesk_add_lua(OUTPUT lenient.lua SOURCE src/main.vesk NO_STRICT)
vesk_add_lua(OUTPUT unmarked.lua SOURCE src/main.vesk NO_STRICT NO_LINE_MARKERS)
vesk_add_lua(OUTPUT unsearched.lua SOURCE src/main.vesk NO_STRICT NO_SOURCE_DIR)
foreach(name strict lenient unmarked unsearched)
  add_custom_target(\${name} DEPENDS \${name}.lua)
endforeach()
CMAKE
# part.vesk, beside main.vesk, drops a variable on its line 3.
printf '\\begin{def} hp : int  mp : int \\end{def}\n\\include{"part.vesk"}\n' >"$work/parent/src/main.vesk"
printf '\\begin{data}\n  hp : 10\n  mp = 5\n\\end{data}\n' >"$work/parent/src/part.vesk"

out=$work/build
cmake -S "$work/parent" -B "$out" -G Ninja >"$work/configure.log" 2>&1 || { cat "$work/configure.log" >&2; fail "configuring"; }
build() { cmake --build "$out" --target "$1" >"$work/$1.log" 2>&1; }

build strict && fail "the build passed with a warning, and --strict is the default"
grep -q -- "part.vesk:3:6: error: expected \`:' after \`mp', found \`='" "$work/strict.log" ||
  { cat "$work/strict.log" >&2; fail "--strict: no error at part.vesk:3:6"; }
[ ! -e "$out/strict.lua" ] || fail "a failed build left strict.lua"

build lenient || { cat "$work/lenient.log" >&2; fail "NO_STRICT: the build failed"; }
grep -q -- "part.vesk:3:6: warning: expected \`:' after \`mp'" "$work/lenient.log" ||
  { cat "$work/lenient.log" >&2; fail "NO_STRICT: no warning at part.vesk:3:6"; }
hp=$("$lua" -e "dofile('$out/lenient.lua') io.write(data.hp)") || fail "lenient.lua does not load"
[ "$hp" = 10 ] || fail "lenient.lua: hp is '$hp'"

build unmarked || { cat "$work/unmarked.log" >&2; fail "NO_LINE_MARKERS: the build failed"; }
grep -q -- "unmarked.lua.vpp:[0-9]*:[0-9]*: warning: expected \`:' after \`mp'" "$work/unmarked.log" ||
  { cat "$work/unmarked.log" >&2; fail "NO_LINE_MARKERS: the warning does not name the .vpp file"; }
cmp -s "$out/lenient.lua" "$out/unmarked.lua" || fail "the Lua differs with and without line markers"

build unsearched && fail "NO_SOURCE_DIR: part.vesk was found all the same"
grep -q "error: cannot find the file \`part.vesk'" "$work/unsearched.log" ||
  { cat "$work/unsearched.log" >&2; fail "NO_SOURCE_DIR: no message for the missing include"; }
echo "ok: vesk_add_lua with --strict, --line-markers and the source's directory, and without each"
