#!/usr/bin/env bash
# The examples of README.md still do what the README says: the format
# example converts without a message and holds the values it shows, and the
# bundled example goes through the chain into Lua.
# Usage: readme_test.sh VESK2LUA VESKPP LUA
set -u
vesk2lua=$1 veskpp=$2 lua=$3
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

# The first code block after the heading of the format.
awk '/^## The format in brief/{f=1} f&&/^```/{n++; if(n==2) exit; next} f&&n==1' \
  "$top/README.md" > "$work/format.vesk"
[ -s "$work/format.vesk" ] || fail "no format example found in README.md"
"$vesk2lua" "$work/format.vesk" "$work/format.lua" 2> "$work/format.err" || fail "vesk2lua failed on the format example"
[ -s "$work/format.err" ] && fail "messages on the format example: $(cat "$work/format.err")"
run_lua() { printf '%s\n' "$1" > "$work/check.lua" && "$lua" "$work/check.lua" "$2"; }
run_lua '
  dofile(arg[1])
  assert(data.hp == 100)
  assert(data.pos.x == 1.5 and data.pos.y == -2.0)
  assert(#data.path == 2 and data.path[2].x == 1 and data.path[2].y == 1)
  assert(header.data.version == 2)
  assert(record["hero"].data.hp == 20)
' "$work/format.lua" || fail "the format example's Lua does not hold its values"

# The bundled example, as the set-up command runs it.
(cd "$top/examples/game" && "$veskpp" -I inc main.vesk) > "$work/game.vpp" 2> "$work/game.err" || fail "veskpp failed on the example"
"$vesk2lua" "$work/game.vpp" "$work/game.lua" 2>> "$work/game.err" || fail "vesk2lua failed on the example"
[ -s "$work/game.err" ] && fail "messages on the example: $(cat "$work/game.err")"
run_lua '
  dofile(arg[1])
  assert(data.title == "The first level" and data.hp == 100)
  assert(data.spawn.x == 0 and data.spawn.y == 0 and data.kind == "melee")
  assert(#data.enemies == 2 and data.enemies[1].name == "slime" and data.enemies[2].at.y == 3.25)
' "$work/game.lua" || fail "the example's Lua does not hold its values"
echo ok
