#!/usr/bin/env bash
# compare.sh [--list FILE] CHUNK...: loads each Lua chunk in Lua 5.1, 5.2,
# 5.3, LuaJIT and Lua 5.4 with dump.lua beside this script, and compares
# what each made with what Lua 5.4 made.  A chunk that Lua 5.4 does not
# load must fail to load everywhere.  --list FILE reads more chunk names
# from FILE, one a line.  The interpreters are taken from PATH, or from
# the variables LUA51, LUA52, LUA53, LUAJIT and LUA54.
# Exit status 0 when every chunk gave the same in all five, 1 otherwise.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
chunks=()
while [ $# -gt 0 ]; do
  case $1 in
    --list) mapfile -t -O "${#chunks[@]}" chunks <"$2"; shift 2 ;;
    *) chunks+=("$1"); shift ;;
  esac
done
[ ${#chunks[@]} -gt 0 ] || { echo "usage: compare.sh [--list FILE] CHUNK..." >&2; exit 2; }

reference=${LUA54:-lua5.4}
others=("${LUA51:-lua5.1}" "${LUA52:-lua5.2}" "${LUA53:-lua5.3}" "${LUAJIT:-luajit}")
for lua in "$reference" "${others[@]}"; do
  command -v "$lua" >/dev/null || { echo "FAIL: the interpreter $lua is not installed (scripts/deps.sh test)"; exit 1; }
done

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failed=0
for chunk in "${chunks[@]}"; do
  [ -n "$chunk" ] || continue
  "$reference" "$here/dump.lua" "$chunk" >"$scratch/want" 2>"$scratch/want.err"
  bad=()
  for lua in "${others[@]}"; do
    "$lua" "$here/dump.lua" "$chunk" >"$scratch/got" 2>"$scratch/got.err"
    if ! cmp -s "$scratch/want" "$scratch/got"; then
      bad+=("$lua")
      {
        echo "--- $lua, compared with $reference:"
        diff --text "$scratch/want" "$scratch/got" | head -10
        head -c 300 "$scratch/got.err"
      } >>"$scratch/report"
    fi
  done
  if [ ${#bad[@]} -eq 0 ]; then
    echo "ok   $chunk ($(head -c 40 "$scratch/want" | head -n1))"
  else
    failed=1
    echo "FAIL $chunk: ${bad[*]}"
    cat "$scratch/report"
  fi
  rm -f "$scratch/report"
done
exit $failed
