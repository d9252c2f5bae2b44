#!/usr/bin/env bash
# Golden tests: runs a program on each case's input and compares its
# standard output, standard error and exit status with the expected ones,
# byte for byte.  The format of the cases is in README.md beside this file.
#
#   run.sh [--vesk2lua PROG] [--veskpp PROG] [--lua PROG] [--line-markers] [--through FEEDER] SUITE [CASE...]
#
# SUITE is vesk2lua, veskpp or chain; without CASE every case of the suite
# runs.  --line-markers (chain suite) runs veskpp with --line-markers and
# compares the Lua and the status only: the Lua must not change, while the
# messages then name the source files and lines.  --through runs each
# program as `FEEDER PROGRAM ARGS...`, which gives it its standard input
# and output through pipes (the feed_in_pieces helper): the same bytes
# must come out.  Exit status 0 when every case passed, 1 otherwise, 2 on misuse.
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
vesk2lua= veskpp= lua= markers= through=()
while [ $# -gt 0 ]; do
  case $1 in
    --vesk2lua) vesk2lua=$2; shift 2 ;;
    --veskpp) veskpp=$2; shift 2 ;;
    --lua) lua=$2; shift 2 ;;
    --line-markers) markers=--line-markers; shift ;;
    --through) through=("$2"); shift 2 ;;
    --) shift; break ;;
    -*) echo "run.sh: unknown option $1" >&2; exit 2 ;;
    *) break ;;
  esac
done
[ $# -ge 1 ] || { echo "usage: run.sh [--vesk2lua PROG] [--veskpp PROG] [--lua PROG] [--line-markers] [--through FEEDER] SUITE [CASE...]" >&2; exit 2; }
suite=$1; shift
suitedir=$here/$suite
[ -d "$suitedir" ] || { echo "run.sh: no suite $suite" >&2; exit 2; }

case $suite in
  vesk2lua) outext=lua; need=(vesk2lua) ;;
  veskpp) outext=out; need=(veskpp) ;;
  chain) outext=lua; need=(veskpp vesk2lua) ;;
  *) echo "run.sh: suite $suite has no program" >&2; exit 2 ;;
esac
for p in "${need[@]}"; do
  prog=${!p}
  [ -n "$prog" ] && [ -x "$prog" ] || { echo "run.sh: suite $suite needs --$p (an executable)" >&2; exit 2; }
  # Absolute, because the cases run in a directory of their own.
  printf -v "$p" '%s' "$(cd "$(dirname "$prog")" && pwd)/$(basename "$prog")"
done

[ -n "$lua" ] && lua=$(command -v "$lua" || echo "$lua")
if [ ${#through[@]} -gt 0 ]; then
  [ -x "${through[0]}" ] || { echo "run.sh: --through needs an executable" >&2; exit 2; }
  through=("$(cd "$(dirname "${through[0]}")" && pwd)/$(basename "${through[0]}")")
fi

# The directory that holds the files of a case: the suite folder for a
# case NAME.vesk, or the case's own folder NAME/ holding NAME.vesk.
case_dir() {
  if [ -f "$suitedir/$1/$1.vesk" ]; then echo "$suitedir/$1"
  elif [ -f "$suitedir/$1.vesk" ]; then echo "$suitedir"
  else return 1; fi
}

if [ $# -eq 0 ]; then
  shopt -s nullglob
  for f in "$suitedir"/*.vesk "$suitedir"/*/; do
    f=${f%/}; name=$(basename "$f" .vesk)
    [ -f "$suitedir/$name/$name.vesk" ] || [ -f "$suitedir/$name.vesk" ] && set -- "$@" "$name"
  done
  shopt -u nullglob
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# Shows how two files differ, readably also when they hold odd bytes.
show_difference() {  # what expected actual
  echo "--- $1 differs (expected, then actual):"
  if [ "$(wc -c <"$2")" -le 20000 ] && [ "$(wc -c <"$3")" -le 20000 ]; then
    diff -u --text --label expected --label actual "$2" "$3" | head -60
    if [ -s "$2" ] && [ -s "$3" ] && [ "$(tail -c1 "$2" | od -An -c)" != "$(tail -c1 "$3" | od -An -c)" ]; then
      echo "(the last bytes differ: a line feed at the end?)"
    fi
  else
    cmp "$2" "$3" | head -5
  fi
}

failed=0
for name in "$@"; do
  dir=$(case_dir "$name") || { echo "FAIL $suite/$name: no input $name.vesk"; failed=1; continue; }
  work=$scratch/$name
  rm -rf "$work"; mkdir -p "$work"
  # A case folder is copied whole: include files and the like sit beside
  # the input, and the programs may write there without touching the tree.
  [ "$dir" != "$suitedir" ] && cp -R "$dir"/. "$work"/
  input=$dir/$name.vesk
  args=()
  [ -f "$dir/$name.args" ] && read -r -d '' -a args <"$dir/$name.args"
  # The word {} stands for the input file, which then replaces standard input.
  stdin=$input
  for i in "${!args[@]}"; do
    if [ "${args[$i]}" = "{}" ]; then
      cp "$input" "$work/$name.vesk"
      args[$i]=$name.vesk
      stdin=/dev/null
    fi
  done
  expect_status=0
  [ -f "$dir/$name.status" ] && expect_status=$(tr -d ' \n' <"$dir/$name.status")
  expect_err=/dev/null
  [ -f "$dir/$name.err" ] && expect_err=$dir/$name.err
  expect_out=$dir/$name.$outext
  [ -f "$expect_out" ] || expect_out=/dev/null

  out=$scratch/$name.stdout err=$scratch/$name.stderr
  case $suite in
    vesk2lua)
      (cd "$work" && exec "${through[@]}" "$vesk2lua" "${args[@]}" <"$stdin" >"$out" 2>"$err"); status=$? ;;
    veskpp)
      (cd "$work" && exec "${through[@]}" "$veskpp" "${args[@]}" <"$stdin" >"$out" 2>"$err"); status=$? ;;
    chain)
      # One after the other, so that the messages come in a fixed order:
      # the preprocessor's, then the converter's.  Like a pipe, the converter
      # reads whatever the preprocessor wrote, also when it failed.
      (cd "$work" && exec "${through[@]}" "$veskpp" $markers "${args[@]}" <"$stdin" >"$out.pp" 2>"$err"); s1=$?
      (cd "$work" && exec "${through[@]}" "$vesk2lua" <"$out.pp" >"$out" 2>>"$err"); s2=$?
      status=$s2; [ "$s2" -eq 0 ] && status=$s1 ;;
  esac

  bad=()
  cmp -s "$expect_out" "$out" || bad+=(stdout)
  [ -n "$markers" ] || cmp -s "$expect_err" "$err" || bad+=(stderr)
  [ "$status" = "$expect_status" ] || bad+=(status)
  check=$dir/$name.check.lua
  if [ -f "$check" ] && [ "$outext" = lua ]; then
    if [ -z "$lua" ] || ! [ -x "$lua" ]; then
      echo "--- $name.check.lua needs the Lua 5.4 interpreter (--lua)" >"$scratch/lua.log"
      bad+=(lua)
    elif ! (cd "$work" && "$lua" -e "dofile('$out')" "$check") >"$scratch/lua.log" 2>&1; then
      bad+=(lua)
    fi
  fi

  if [ ${#bad[@]} -eq 0 ]; then
    echo "ok   $suite/$name"
    continue
  fi
  failed=1
  echo "FAIL $suite/$name: ${bad[*]}"
  for what in "${bad[@]}"; do
    case $what in
      stdout) show_difference "standard output" "$expect_out" "$out" ;;
      stderr) show_difference "standard error" "$expect_err" "$err" ;;
      status) echo "--- exit status: expected $expect_status, got $status" ;;
      lua) echo "--- the Lua check failed:"; cat "$scratch/lua.log" ;;
    esac
  done
done
exit $failed
