#!/usr/bin/env bash
# examples.sh VESKPP VESK2LUA EXAMPLES: runs the chain on the bundled
# examples as their build does it, and compares the Lua that each
# interpreter makes of the output (compare.sh), in the default form and
# the module form, whose returned table must hold what the default form
# assigns to globals.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
veskpp=$1 vesk2lua=$2 examples=$3
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# chain NAME DIR VESKPP-ARGUMENTS...: DIR/NAME.vesk through both programs.
chain() {
  local name=$1 dir=$2
  shift 2
  (cd "$dir" && "$veskpp" "$@" "$name.vesk") >"$out/$name.vpp"
  "$vesk2lua" "$out/$name.vpp" "$out/$name.lua"
  "$vesk2lua" --module "$out/$name.vpp" "$out/$name.module.lua"
}
chain main "$examples/game" -I inc
chain hero "$examples/cmake-project" -I common -I hero -D HP=100
chain monster "$examples/cmake-project" -I monster -I common -D HP=40 -D 'NAME="goblin"'
bash "$here/compare.sh" "$out"/*.lua
# The module's table holds what the default form assigns to globals.
for name in main hero monster; do
  lua5.4 "$here/dump.lua" "$out/$name.lua" >"$out/$name.dump"
  lua5.4 "$here/dump.lua" "$out/$name.module.lua" | sed '1{/^returned:$/d}' >"$out/$name.module.dump"
  cmp -s "$out/$name.dump" "$out/$name.module.dump" || {
    diff "$out/$name.dump" "$out/$name.module.dump" | head
    echo "FAIL: $name: the module returns other values than the globals"
    exit 1
  }
done
