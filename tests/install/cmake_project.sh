#!/usr/bin/env bash
# Installs vesk into a temporary prefix, builds the example project against
# it with one generator, and checks that the build tool rebuilds exactly the
# Lua chunks whose source or included files changed, and nothing when nothing
# changed.
#   cmake_project.sh BUILD WORKDIR EXAMPLE GENERATOR LUA
set -euo pipefail
build=$1 work=$2 example=$3 generator=$4 lua=$5
rm -rf "$work"
mkdir -p "$work"
work=$(cd "$work" && pwd)

fail() { echo "FAIL: $*" >&2; exit 1; }
trap 'echo "FAIL: unexpected error in line $LINENO" >&2' ERR

cmake --install "$build" --prefix "$work/prefix" > "$work/install.log"
# A copy of the project, whose files the test may touch.
cp -R "$example" "$work/src"
src=$work/src out=$work/build
cmake -S "$src" -B "$out" -G "$generator" -DCMAKE_PREFIX_PATH="$work/prefix" > "$work/configure.log" 2>&1 \
  || { cat "$work/configure.log" >&2; fail "configuring the example failed"; }

step=0
# build WHAT WANT: runs the build tool and compares the Lua files that it
# generated with WANT (sorted, separated by blanks).
build() {
  step=$((step + 1))
  local log=$work/build.$step.log got
  cmake --build "$out" > "$log" 2>&1 || { cat "$log" >&2; fail "$1: the build failed"; }
  got=$({ grep -o 'Generating Lua [^ ]*\.lua' "$log" || true; } | sed 's/^Generating Lua //' | sort | tr '\n' ' ' | sed 's/ $//')
  [ "$2" = "$got" ] || fail "$1: rebuilt '$got', expected '$2' (see $log)"
  echo "ok: $1: rebuilt '$got'"
}
value() {  # value CHUNK EXPRESSION: the value of a Lua expression after loading the chunk
  "$lua" -e "dofile('$out/$1') io.write(tostring($2))"
}
check_values() {  # check_values HERO_SPEED
  [ "$(value hero.lua data.name)" = hero ] || fail "hero.lua: name"
  [ "$(value hero.lua data.hp)" = 100 ] || fail "hero.lua: hp"
  [ "$(value hero.lua data.speed)" = "$1" ] || fail "hero.lua: speed is $(value hero.lua data.speed), expected $1"
  [ "$(value hero.lua data.pos.x + data.pos.y)" = 0 ] || fail "hero.lua: pos"
  [ "$(value monster.lua data.name)" = goblin ] || fail "monster.lua: name"
  [ "$(value monster.lua data.hp)" = 40 ] || fail "monster.lua: hp"
  [ "$(value monster.lua data.speed)" = 3 ] || fail "monster.lua: speed"
  [ "$(value monster.lua data.pos.y)" = -2.0 ] || fail "monster.lua: pos"
  [ "$(value monster.lua "data.loot[1] .. data.loot[2]")" = coinbone ] || fail "monster.lua: loot"
}

build "first build" "hero.lua monster.lua"
check_values 5
build "nothing touched" ""

touch "$src/hero/stats.vesk"
build "touched hero/stats.vesk" "hero.lua"
touch "$src/common/loot.vesk"
build "touched common/loot.vesk" "monster.lua"
touch "$src/monster/stats.vesk"
build "touched monster/stats.vesk" "monster.lua"
touch "$src/common/vec.vesk"
build "touched common/vec.vesk" "hero.lua monster.lua"
touch "$src/hero.vesk"
build "touched hero.vesk" "hero.lua"
build "nothing touched" ""

# A changed include reaches the Lua.
printf '// faster now\n\\define{SPEED}{7}\n' > "$src/hero/stats.vesk"
build "edited hero/stats.vesk" "hero.lua"
check_values 7

# An include that the source gains is tracked from then on.
printf '\\define{BONUS}{1}\n' > "$src/hero/bonus.vesk"
printf '\\include{"bonus.vesk"}\n' | cat - "$src/hero.vesk" > "$work/hero.vesk.new"
mv "$work/hero.vesk.new" "$src/hero.vesk"
build "hero.vesk gained an include" "hero.lua"
touch "$src/hero/bonus.vesk"
build "touched the new hero/bonus.vesk" "hero.lua"
build "nothing touched" ""
check_values 7

# A failed run, of veskpp or of vesk2lua, leaves nothing that a later build
# takes for up to date.
cp "$src/hero.vesk" "$work/hero.vesk.good"
failing() {  # failing WHAT MESSAGE LINE: appends LINE to hero.vesk, builds twice
  printf '%s\n' "$3" >> "$src/hero.vesk"
  for attempt in 1 2; do
    local log=$work/failing.$1.$attempt.log
    if cmake --build "$out" > "$log" 2>&1; then
      fail "build $attempt with $1 succeeded (see $log)"
    fi
    grep -qF "$2" "$log" || fail "build $attempt with $1: no message '$2' (see $log)"
  done
  echo "ok: a build with $1 fails, and so does the next"
  cp "$work/hero.vesk.good" "$src/hero.vesk"
  build "repaired hero.vesk" "hero.lua"
  check_values 7
}
failing "a missing include" "error: cannot find the file \`missing.vesk'" '\include{"missing.vesk"}'
failing "an undeclared variable" "error: cannot find a definition for \`mana' in \`def'" \
  '\begin{data} mana : 1 \end{data}'
build "nothing touched" ""
echo "the $generator build rebuilt exactly what changed"
