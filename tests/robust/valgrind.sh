#!/usr/bin/env bash
# valgrind.sh VALGRIND LUA VESKPP VESK2LUA DATA: runs both programs under
# valgrind on the level in DATA (an include, macros, blocks and a record),
# through files and through standard input and output, and fails on any
# memory error or leak; then checks the values of the Lua it made.
. "$(dirname "$0")/lib.sh"
valgrind=$1 lua=$2 pp=$3 v2l=$4 data=$5
vg=("$valgrind" --quiet --leak-check=full --error-exitcode=1 --errors-for-leak-kinds=definite,indirect)

label="veskpp under valgrind, files"
run /dev/null /dev/null "${vg[@]}" "$pp" -I "$data/inc" "$data/main.vesk" level.vesk
check 0 ""
label="veskpp under valgrind, standard streams"
run "$data/main.vesk" level2.vesk "${vg[@]}" "$pp" -I "$data/inc" -D UNUSED=1
check 0 ""
cmp -s level.vesk level2.vesk || fail "the two runs differ"

label="vesk2lua under valgrind, files"
run /dev/null /dev/null "${vg[@]}" "$v2l" level.vesk level.lua
check 0 ""
label="vesk2lua under valgrind, standard streams"
run level.vesk level2.lua "${vg[@]}" "$v2l"
check 0 ""
cmp -s level.lua level2.lua || fail "the two runs differ"

label="the values of the level"
run /dev/null /dev/null "$lua" -e "dofile('level.lua')" "$data/check.lua"
check 0 ""
echo "ok: valgrind"
