#!/usr/bin/env bash
# limits.sh CASE VESK2LUA: an input generated here that passes one of the
# limits of a Lua (constants or registers of a function, levels of
# nesting), converted, and loaded in the five interpreters: each must make
# of it what Lua 5.4 makes (compare.sh), and Lua 5.4 what the input says
# (a dump written here beside the input).  Nothing is timed.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
case_name=$1
v2l=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

fail() {
  echo "FAIL: $case_name: $*" >&2
  exit 1
}

# convert [ARGS...]: in.vesk to out.lua, which must succeed without a word
# (but for the lines that match the extended regular expression $allowed).
allowed=
convert() {
  "$v2l" "$@" in.vesk out.lua 2>err || fail "vesk2lua ended with status $?: $(head -c 300 err)"
  if [ -n "$allowed" ]; then grep -v -E "$allowed" err >other || true; mv other err; fi
  [ ! -s err ] || fail "vesk2lua wrote: $(head -c 300 err)"
}

# loads: every interpreter makes the same of out.lua, and Lua 5.4 what
# want says.
loads() {
  bash "$here/compare.sh" out.lua >compare.log || { head -c 3000 compare.log; fail "the interpreters differ"; }
  lua5.4 "$here/dump.lua" out.lua >dump || fail "Lua 5.4 does not load it: $(head -c 300 dump)"
  grep -v -x -F 'record = {}' dump >got || true  # the table of records, when no record came
  cmp -s want got || { diff want got | head -10; fail "Lua 5.4 does not read the values written"; }
}

# checked CHECK: the Lua file CHECK runs without an error in each
# interpreter, with the chunk's tables as globals: for outputs too large
# for a whole dump in each.
checked() {
  for lua in lua5.1 lua5.2 lua5.3 lua5.4 luajit; do
    "$lua" "$here/dump.lua" out.lua "$1" >checked.log 2>&1 || { head -c 500 checked.log; fail "the check fails in $lua"; }
  done
}

# split: the output is split as it must be (a function past a limit).
split() {
  grep -q -F "$1" out.lua || fail "the output holds no \`$1'"
}

case $case_name in
  numbers)  # 20 MB of distinct numbers in one array: past Lua 5.1's constants
    awk 'BEGIN {
      printf "def { l[] : float }\ndata { l : [\n"
      for (i = 1; i <= 2500000; i++) printf (i % 3 == 0) ? "%d.5\n" : "%d\n", (i % 3 == 0) ? i : 1000000 + i
      print "] }"
    }' >in.vesk
    [ "$(wc -c <in.vesk)" -gt 20000000 ] || fail "the input is smaller than 20 MB"
    convert
    split ";(function()"
    cat >check.lua <<'EOF'
local l = data.l
assert(#l == 2500000, "length " .. #l)
for i = 1, #l do
  local want = i % 3 == 0 and i + 0.5 or 1000000 + i
  if l[i] ~= want then error("l[" .. i .. "] = " .. tostring(l[i])) end
end
EOF
    checked check.lua
    ;;
  wide_struct)  # a struct of 300,000 fields: keys past Lua 5.1's constants
    awk 'BEGIN {
      n = 300000
      printf "def { s : {" >"in.vesk"
      for (i = 1; i <= n; i++) printf " f%d : int", i >"in.vesk"
      printf " } }\ndata { s : {" >"in.vesk"
      for (i = 1; i <= n; i++) printf " %d", i >"in.vesk"
      print " } }" >"in.vesk"
      for (i = 1; i <= n; i++) printf "data.s.f%d = %d\n", i, i
    }' | LC_ALL=C sort >want
    convert
    split "t.f"
    loads
    ;;
  strings)  # 300,000 distinct strings in one array
    awk 'BEGIN {
      printf "def { l[] : string }\ndata { l : [" >"in.vesk"
      for (i = 1; i <= 300000; i++) {
        printf " \"s%d\"", i >"in.vesk"
        printf "data.l[%d] = \"s%d\"\n", i, i
      }
      print " ] }" >"in.vesk"
    }' >want
    convert
    split "for i = 1, #c do"
    loads
    ;;
  integers)  # 300,000 distinct integers on one line: past Lua 5.1's constants, inside the block loop
    awk 'BEGIN {
      printf "def { l[] : int }\ndata { l : [" >"in.vesk"
      for (i = 1; i <= 300000; i++) {
        n = (i % 7 == 0) ? i * 1000 + i % 1000 : i  # up to nine digits
        printf " %d", n >"in.vesk"
        printf "data.l[%d] = %d\n", i, n
      }
      print " ] }" >"in.vesk"
    }' >want
    convert
    split ";(function()"
    loads
    ;;
  structs)  # 100,000 struct values in one array: past LuaJIT's object constants
    awk 'BEGIN {
      printf "def { class P : { x : int y : string } l[] : P }\ndata { l : [" >"in.vesk"
      for (i = 1; i <= 100000; i++) {
        printf " { %d \"p%d\" }", i, i >"in.vesk"
        printf "data.l[%d].x = %d\ndata.l[%d].y = \"p%d\"\n", i, i, i, i
      }
      print " ] }" >"in.vesk"
    }' >want
    convert
    split ";(function()"
    loads
    ;;
  records)  # 80,000 records: past LuaJIT's object constants in the main chunk; also as a module
    awk 'BEGIN {
      print "def { hp : int }" >"in.vesk"
      for (i = 1; i <= 80000; i++) {
        printf "record \"r%d\" { data { hp : %d } }\n", i, i >"in.vesk"
        printf "record.r%d.data.hp = %d\n", i, i
      }
    }' | LC_ALL=C sort >want
    convert
    split ";(function()"
    loads
    convert --module
    split ";(function()"
    { echo "returned:"; cat want; } >want.module
    mv want.module want
    loads
    ;;
  negative_zeros)  # 100,000 negative zeros among zeros: no constants in LuaJIT, one constant with 0 in Lua 5.1
    awk 'BEGIN {
      printf "def { l[] : float }\ndata { l : [" >"in.vesk"
      for (i = 1; i <= 100000; i++) {
        printf (i % 2) ? " -0." : " 0.", "" >"in.vesk"
        printf "data.l[%d] = %s\n", i, (i % 2) ? "-0" : "0"
      }
      print " ] }" >"in.vesk"
    }' >want
    convert
    loads
    ;;
  registers)  # arrays of arrays, each with 49 numbers before the next: past the registers of a function
    awk 'BEGIN {
      n = 30
      printf "def { x[] : int }\ndata { x : " >"in.vesk"
      path = "data.x"
      for (d = 1; d <= n; d++) {
        printf "[ " >"in.vesk"
        for (i = 1; i <= 49; i++) {
          printf "%d ", d * 100 + i >"in.vesk"
          printf "%s[%d] = %d\n", path, i, d * 100 + i
        }
        path = path "[50]"
      }
      printf "7 " >"in.vesk"
      printf "%s = 7\n", path
      for (d = 1; d <= n; d++) printf "] " >"in.vesk"
      print "}" >"in.vesk"
    }' >want
    # Numbers and an array side by side fit no definition: the first array is reported.
    allowed="an element of \`x' is an int, found an array value nested deeper"
    convert
    split "local t, c"
    loads
    ;;
  repeated_fields)  # a struct definition that repeats field names, in a value and in an array of them
    {
      echo 'def { class P : { y : int z : int y : { a : int } } p : P l[] : P q : { k : { a : int } k : int } }'
      echo 'data {'
      echo '  p : { 1 2 { 3 } }'
      echo '  l : [ { 4 5 { 6 } } { 7 } { 8 9 } { 10 11 { 12 } } ]'
      echo '  q : { { 1 } 2 }'
      echo '}'
    } >in.vesk
    cat >want <<'EOF'
data.l[1].y.a = 6
data.l[1].z = 5
data.l[2].y = 7
data.l[3].y = 8
data.l[3].z = 9
data.l[4].y.a = 12
data.l[4].z = 11
data.p.y.a = 3
data.p.z = 2
data.q.k = 2
EOF
    # The fields declared twice, and the struct values short of fields, are reported.
    allowed="is declared twice in|: note: the first declaration of|is missing\$"
    convert
    loads
    ;;
  many_repeats)  # 20,000 struct values that repeat a field name: past the locals that a function declares
    awk 'BEGIN {
      printf "def { class P : { y : int z : string y : int } l[] : P }\ndata { l : [" >"in.vesk"
      for (i = 1; i <= 20000; i++) printf " { %d \"z%d\" %d }", i, i, -i >"in.vesk"
      print " ] }" >"in.vesk"
    }'
    allowed="is declared twice in|: note: the first declaration of"  # the repeated field is reported
    convert
    split ";(function()"
    cat >check.lua <<'EOF'
local l = data.l
assert(#l == 20000, "length " .. #l)
for i = 1, #l do
  if l[i].y ~= -i or l[i].z ~= "z" .. i then error("l[" .. i .. "]") end
end
EOF
    checked check.lua
    ;;
  depth)  # values at the bound, in a data block, a record and a header, load; one level more fails
    for where in data record header; do
      for levels in at past; do
        case $where in
          data) frames=1 ;;
          *) frames=2 ;;
        esac
        values=$((180 - frames))
        [ $levels = at ] || values=$((values + 1))
        awk -v where=$where -v n=$values 'BEGIN {
          open = ""; shut = ""; pairs = "[]"
          for (i = 1; i < n; i++) { open = open "[ "; shut = shut "] "; pairs = pairs "[]" }
          value = open "[ 7 ] " shut
          if (where == "data") printf "def { x%s : int }\ndata { x : %s}\n", pairs, value
          if (where == "record") printf "def { x%s : int }\nrecord \"r\" { data { x : %s} }\n", pairs, value
          if (where == "header") printf "header { def { x%s : int } data { x : %s} }\n", pairs, value
        }' >in.vesk
        if [ $levels = at ]; then
          convert
          path=$where
          [ $where = data ] || path="$where.data"
          [ $where = record ] && path="record.r.data"
          printf '%s.x%s = 7\n' "$path" "$(printf '[1]%.0s' $(seq $values))" >want
          loads
        else
          status=0
          "$v2l" in.vesk out.lua 2>err || status=$?
          [ $status = 1 ] || fail "$where, $values values deep: status $status"
          grep -q -x -F "error: nesting deeper than 180 levels" err || fail "$where: $(head -c 300 err)"
        fi
      done
    done
    ;;
  *)
    echo "unknown case $case_name" >&2
    exit 2
    ;;
esac
echo "ok: $case_name"
