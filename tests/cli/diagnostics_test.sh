#!/usr/bin/env bash
# Located diagnostics: a table of malformed inputs, at least one for each
# place where either program's grammar drops input, each with the line it
# must draw (file, line, column and the gist of the message) and its exit
# status; each case runs again with --strict, which must read the same with
# "error:" in place of "warning:", end with status 1, and write the same
# standard output.
#
#   diagnostics_test.sh VESK2LUA VESKPP
set -u
[ $# -eq 2 ] || { echo "usage: diagnostics_test.sh VESK2LUA VESKPP" >&2; exit 2; }
vesk2lua=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
veskpp=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
failures=0

# The definitions that the converter's cases use, on line 1.
DEF='def { hp : int pos : { x : int y : int } list[] : int }'

# case PROGRAM STATUS INPUT EXPECTED: INPUT (printf %b, no line feed added)
# is in.vesk; EXPECTED is a line of standard error, from its start up to the
# gist of the message.  STATUS is the status without --strict.
case_() {
  local prog=$1 want=$2 input=$3 expected=$4 status strict_status
  printf '%b' "$input" >in.vesk
  local p=$vesk2lua; [ "$prog" = pp ] && p=$veskpp
  "$p" in.vesk >out 2>err; status=$?
  "$p" --strict in.vesk >strict.out 2>strict.err; strict_status=$?
  local label="$prog: $(printf '%b' "$input" | tr '\n' '|' | cut -c1-60)"
  [ "$status" = "$want" ] || { echo "FAIL $label: status $status, expected $want"; failures=$((failures + 1)); }
  [ "$strict_status" = 1 ] || { echo "FAIL $label: status $strict_status with --strict"; failures=$((failures + 1)); }
  grep -q -F -- "$expected" err && [ "$(grep -F -- "$expected" err | head -1 | cut -c1-${#expected})" = "$expected" ] ||
    { echo "FAIL $label: no line beginning \"$expected\" in:"; sed 's/^/    /' err; failures=$((failures + 1)); }
  sed 's/\(^\|: \)warning: /\1error: /' err | cmp -s - strict.err ||
    { echo "FAIL $label: --strict does not read the same with error:"; diff err strict.err | head -5; failures=$((failures + 1)); }
  cmp -s out strict.out || { echo "FAIL $label: --strict changes standard output"; failures=$((failures + 1)); }
}

W="in.vesk:2"  # the converter's cases stand on line 2
# ---- vesk2lua: the walker ----
case_ conv 0 "$DEF\ndat { }\n" "warning: obsolete style comment was found."
case_ conv 0 "$DEF\ndat { }\n" "$W:1: note: \`dat' begins no block"
# ---- vesk2lua: the lexical level ----
case_ conv 0 "$DEF\ndata { hp : 1 }\n/* off\ndata { hp : 2 }\n" "in.vesk:3:1: warning: unterminated comment: expected \`*/', found the end of input"
case_ conv 1 "$DEF\nrecord 'x { data { hp : 2 } }\n" "$W:8: warning: unterminated string: expected the closing \`''"
case_ conv 0 "$DEF\ndata { hp : 1 }\n\"x } }\n" "in.vesk:3:1: warning: unterminated string: expected the closing \`\"'"
case_ conv 0 "$DEF\nrecord \"a\\\\qb\" { }\n" "$W:10: warning: \`\\q' is no escape that Lua reads; the string keeps the backslash"
case_ conv 0 "$DEF\n\"multi\nline\tx\" \n" "$W:1: note: \`\"multi\\nline\\tx\"' begins no block"
case_ conv 0 "$DEF\n$(printf 'w%.0s' $(seq 80))\n" "$W:1: note: \`$(printf 'w%.0s' $(seq 60))...' begins no block"
case_ conv 0 "$DEF\n\\xe2\\x80\\x8bq\\x01 \\xff\n" "$W:1: note: \`\\xE2\\x80\\x8Bq\\x01' begins no block"
case_ conv 0 "$DEF\n\\xe2\\x80\\x8bq\\x01 data { } \\xff\n" "$W:16: note: \`\\xFF' begins no block"
case_ conv 0 "\\xef\\xbb\\xbfdata hp : 1 }\n" "in.vesk:1:6: warning: expected \`{' after \`data', found \`hp'"
# ---- vesk2lua: data blocks ----
case_ conv 0 "$DEF\ndata hp : 1 }\n" "$W:6: warning: expected \`{' after \`data', found \`hp'"
case_ conv 0 "$DEF\ndata { 5 }\n" "$W:8: warning: expected a variable name or \`}' in the data block, found \`5'"
case_ conv 0 "$DEF\ndata { hp = 1 }\n" "$W:11: warning: expected \`:' after \`hp', found \`='"
case_ conv 0 "$DEF\ndata { hp[2] : 1 }\n" "$W:11: warning: expected \`]' after \`hp[', found \`2'"
case_ conv 0 "$DEF\ndata { hp" "$W:10: warning: expected \`:' after \`hp', found the end of input"
case_ conv 0 "$DEF\ndata { hp : 1" "$W:14: warning: expected \`}' to end the data block, found the end of input"
case_ conv 0 "$DEF\ndata { hp : note 1 }\n" "$W:13: note: \`note' stands where a value is due"
case_ conv 0 "$DEF\ndata { hp note : 1 }\n" "$W:11: note: \`note' stands between a variable's name and its \`:'"
case_ conv 0 "$DEF\ndata { pos : { 1 n 2 } }\n" "$W:18: note: \`n' stands among the values of a struct"
case_ conv 0 "$DEF\ndata { list : [ 1 n ] }\n" "$W:19: note: \`n' stands among the elements of an array"
# ---- vesk2lua: input that leaves the Lua unfinished ----
case_ conv 1 "$DEF\ndata { hp : }\n" "$W:13: error: expected a value for \`hp', found \`}'; the Lua would not load"
case_ conv 1 "$DEF\ndata { hp : 1e5 }\n" "$W:13: error: expected a value for \`hp', found \`1e5'"
case_ conv 1 "$DEF\ndata { hp : 0250 }\n" "$W:13: error: expected a value for \`hp', found \`0250'"
case_ conv 1 "$DEF\ndata { hp : true }\n" "$W:13: note: \`true' stands where a value is due"
case_ conv 1 "$DEF\ndata { hp : true pos : { 1 2 } }\n" "$W:13: error: expected a value for \`hp' (a number or a string in quotes), found \`true'"
case_ conv 1 "$DEF\ndata { hp : goblin }\n" "$W:13: error: expected a value for \`hp' (a number or a string in quotes), found \`goblin'"
case_ conv 1 "$DEF\ndata { hp : }\nrecord \"x\" { data { hp : 1e5 } }\n" "in.vesk:3:26: error: expected a value for \`hp', found \`1e5'"
case_ conv 1 "$DEF\ndata { hp : \"open }\n" "$W:13: error: expected a value for \`hp', found a string that the end of input cuts off"
case_ conv 1 "$DEF\ndata { hp :" "$W:12: error: expected a value for \`hp', found the end of input"
case_ conv 1 "$DEF\ndata { pos : { 1 ] }\n" "$W:18: error: expected a value or \`}' in the struct value of \`pos', found \`]'"
case_ conv 1 "$DEF\ndata { list : [ 1 } }\n" "$W:19: error: expected a value or \`]' in the array value of \`list', found \`}'"
case_ conv 1 "$DEF\ndata { pos : { 1" "$W:17: error: expected \`}' to end the struct value of \`pos', found the end of input"
case_ conv 1 "$DEF\ndata { list : [ 1 2" "$W:20: error: expected \`]' to end the array value of \`list', found the end of input"
case_ conv 1 "$DEF\nrecord knight { }\n" "$W:8: error: expected the record's name in quotes after \`record', found \`knight'"
# ---- vesk2lua: a block that a drop ends early says where it ended ----
case_ conv 0 "$DEF\ndata { hp : 1 list = 2 hp : 3 }\n" "$W:20: warning: expected \`:' after \`list', found \`='; the variable is dropped with the token, and the next one is read as a new variable"
case_ conv 0 "$DEF\ndata { hp : 1 list = 2 hp : 3 }\n" "$W:22: note: \`2' ends the data block early, where a variable name or \`}' was due; the rest of it is dropped"
case_ conv 0 "$DEF\ndef { class C : { a : int b = int c : int } }\n" "$W:29: warning: expected \`:' after the member \`b', found \`='; the member has no type; the token is dropped, and the next one is read as a new item"
case_ conv 0 "$DEF\nheader { def { v : int a : int } data { v = 3 a : 1 } }\n" "$W:47: note: \`a' ends the header block early, where \`def', \`data' or \`}' was due"
case_ conv 0 "$DEF\nunit { a = 1 b c = 2 }\n" "$W:18: note: \`=' ends the unit block early, where an entry or \`}' was due"
# ---- vesk2lua: a record name given twice ----
R='record "x" { }\nrecord "y" { }\nrecord '"'"'x'"'"' { }\nrecord "x\\\\" { }\n'
case_ conv 0 "$DEF\n$R" "in.vesk:4:8: warning: the record name \`\"x\"' is given again: this record replaces the first"
case_ conv 0 "$DEF\n$R" "$W:8: note: the first record of that name"
# ---- vesk2lua: definitions ----
case_ conv 0 "$DEF\ndef hp\n" "$W:5: warning: expected \`{' after \`def', found \`hp'"
case_ conv 0 "$DEF\nglobal { 5 }\n" "$W:10: warning: expected a member, \`class', \`[' or \`}' in the definition block, found \`5'"
case_ conv 0 "$DEF\ndef { [ note" "$W:13: warning: expected the \`]' that ends a bracketed note, found the end of input"
case_ conv 0 "$DEF\ndef { mp : int \"x\" }\n" "$W:16: note: the string \`\"x\"' is dropped"
case_ conv 0 "$DEF\ndef { class V { x : int } }\n" "$W:15: warning: expected \`:' after the class name \`V', found \`{'"
case_ conv 0 "$DEF\ndef { class" "$W:12: warning: expected a class name after \`class', found the end of input"
case_ conv 0 "$DEF\ndef { class V : x }\n" "$W:17: warning: expected \`{' after \`class V :', found \`x'"
case_ conv 0 "$DEF\ndef { a[3] : int }\n" "$W:9: warning: expected \`]' after \`a[', found \`3'"
case_ conv 0 "$DEF\ndef { mp int }\n" "$W:10: warning: expected \`:' after the member \`mp', found \`int'"
case_ conv 0 "$DEF\ndef { mp :" "$W:11: warning: expected a type after \`mp :', found the end of input"
case_ conv 0 "$DEF\ndef { mp : 5 }\n" "$W:12: warning: expected a type after \`mp :', found \`5'"
case_ conv 0 "$DEF\ndef { k : select x }\n" "$W:18: warning: expected \`{' after \`select', found \`x'"
case_ conv 0 "$DEF\ndef { k : select { \"a\" x } }\n" "$W:24: warning: expected a choice in quotes or \`}' in \`select { ... }', found \`x'"
case_ conv 0 "$DEF\ndef { mp : int" "$W:15: warning: expected \`}' to end the definition block, found the end of input"
# ---- vesk2lua: header, record and unit blocks ----
case_ conv 0 "$DEF\nheader data\n" "$W:8: warning: expected \`{' after \`header', found \`data'"
case_ conv 0 "$DEF\nheader { global }\n" "$W:10: warning: expected \`def', \`data' or \`}' in the header block, found \`global'"
case_ conv 0 "$DEF\nrecord \"k\" data\n" "$W:12: warning: expected \`{' after the record's name, found \`data'"
case_ conv 0 "$DEF\nrecord \"k\" { def }\n" "$W:14: warning: expected \`data' or \`}' in the record block, found \`def'"
case_ conv 0 "$DEF\nunit x\n" "$W:6: warning: expected \`{' after \`unit', found \`x'"
case_ conv 0 "$DEF\nunit { a b }\n" "$W:10: warning: expected \`=' after a name in the unit block, found \`b'"
case_ conv 0 "$DEF\nunit { [1 2] = [ ] }\n" "$W:11: warning: expected \`]' after the index in the unit block, found \`2'"
case_ conv 0 "$DEF\nunit { [1] 2 }\n" "$W:12: warning: expected \`=' after \`[index]' in the unit block, found \`2'"
case_ conv 0 "$DEF\nunit { 5 }\n" "$W:8: warning: expected an entry or \`}' in the unit block, found \`5'"
case_ conv 0 "$DEF\nunit { a =" "$W:11: warning: expected a value after \`=' in the unit block, found the end of input"
case_ conv 0 "$DEF\nunit { a" "$W:9: warning: expected \`=' and a value in the unit block, found the end of input"
case_ conv 0 "$DEF\nunit { [1] = [ 2" "$W:17: warning: expected the rest of the \`[index] = [ ... ]' entry in the unit block, found the end of input"
case_ conv 0 "$DEF\nunit {" "$W:7: warning: expected \`}' to end the unit block, found the end of input"
# ---- vesk2lua: fatal errors, with their place ----
case_ conv 1 "$DEF\ndata { mp : 1 }\n" "$W:8: note: the name is used here"
case_ conv 1 "$DEF\ndata { pos : { 1 2 3 } }\n" "$W:20: note: the value without a field stands here"
case_ conv 1 "$DEF\ndef { p : Vec }\n" "$W:11: note: the name is used here"
# ---- veskpp: every construct that stops a file ----
P="in.vesk:1"
case_ pp 1 "a \\\\" "$P:4: error: expected begin, end, include, define or a macro name after \`\\', found the end of input"
case_ pp 1 "a \\\\header b\n" "$P:4: error: expected begin, end, include, define or a macro name after \`\\', found \`header'"
case_ pp 1 "\\\\begin data\n" "$P:8: error: expected \`{' after \`\\begin', found \`data'"
case_ pp 1 "\\\\begin{data x\n" "$P:13: error: expected \`}' after the block name of \`\\begin', found \`x'"
case_ pp 1 "\\\\begin{record} x\n" "$P:16: error: expected \`{' and the record's name after \`\\begin{record}'"
case_ pp 1 "\\\\end{data]\n" "$P:10: error: expected \`}' after the block name of \`\\end', found \`]'"
case_ pp 1 "\\\\include{<m.vesk>}\n" "$P:10: error: expected a file name in double quotes in \`\\include{', found \`<'"
case_ pp 1 "\\\\define{N x}\n" "$P:11: error: expected \`}' after the macro name of \`\\define', found \`x'"
case_ pp 1 "\\\\define{N}{a" "$P:13: error: expected \`}' to end the body of \`\\define' (the macro is not stored)"
case_ pp 1 "\\\\begin{}\n" "$P:8: error: expected a block name in \`\\begin{', found \`}'"
case_ pp 1 "\\\\end{} x\n" "$P:6: error: expected a block name in \`\\end{', found \`}'"
case_ pp 1 "\\\\begin{record}{\\\\N}\n" "$P:16: error: expected the record's name in \`\\begin{record}{', found \`\\'"
case_ pp 1 "\\\\define{}{x}\n" "$P:9: error: expected a macro name in \`\\define{', found \`}'"
case_ pp 0 "\\\\define{1X}{x}\n" "$P:9: warning: expected a macro name that a reference can use"
case_ pp 0 "\\\\define{data}{x}\n" "$P:9: warning: expected a macro name that a reference can use"
# A pair that is cut short is reported at its "<", with the tokens it read.
case_ pp 1 "x < a b c\n" "$P:3: error: expected \`>' after \`< a b', found \`c'"
case_ pp 1 "x < a" "$P:3: error: expected a second token and \`>' after \`< a', found the end of input"
case_ pp 1 "x <" "$P:3: error: expected two tokens and \`>' after \`<', found the end of input"
case_ pp 1 "< \"a\nb\" b c\n" "$P:1: error: expected \`>' after \`< \"a\\nb\" b', found \`c'"
case_ pp 1 "x \\\\N\n" "$P:4: note: referred to here"
case_ pp 1 "\\\\include{\"nope.vesk\"}\n" "$P:10: note: included here"
case_ pp 1 "a /* b\n c" "$P:3: error: unterminated comment: expected \`*/', found the end of input; the rest of this file is dropped"
case_ pp 1 "a 'b\n" "$P:3: error: unterminated string: expected the closing \`''"
case_ pp 1 "a \"b\n" "$P:3: error: unterminated string: expected the closing \`\"'"
printf "x 'y\n" >part.txt
case_ pp 1 "\\\\include{\"part.txt\"}\n" "part.txt:1:3: error: unterminated string"
mkdir -p sub
case_ pp 1 "\\\\include{\"sub\"}\n" "error: cannot include \`sub': it is a directory"
case_ pp 1 "\\\\include{\"sub\"}\n" "note: tried \`sub', a directory"
case_ pp 1 "\\\\include{\"a\nb\"}\n" "error: cannot find the file \`a\\nb'"

# ---- the chain: markers carry the source's files and lines to vesk2lua ----
# An error in a file two includes deep, in the text of a macro, and a
# warning in the file between, each reported at the source's line (the
# macro's text at its reference), and a second data block with a note at
# the first, in another file; the Lua is the same without markers.
mkdir -p inc
printf '\\define{BAD}{1e5}\n\\begin{def}\n  hp : int  mp : int\n\\end{def}\n\\include{"a.vesk"}\n' >main.vesk
printf '// between\n\\begin{data}\n  mp = 1\n\\end{data}\n\\include{"b.vesk"}\n' >inc/a.vesk
printf '\\begin{data}\n\n    hp : \\BAD\n\\end{data}\n' >inc/b.vesk
chain() {  # chain VESKPP-OPTIONS...: veskpp | vesk2lua, as with pipefail
  "$veskpp" "$@" -I inc main.vesk >chain.vpp 2>chain.err; local s1=$?
  "$vesk2lua" chain.vpp >chain.lua 2>>chain.err; local s2=$?
  chain_status=$s2; [ $s2 -eq 0 ] && chain_status=$s1
}
chain --line-markers
cp chain.lua marked.lua
expected="inc/a.vesk:3:6: warning: expected \`:' after \`mp', found \`='; the variable is dropped with the token, and the next one is read as a new variable
inc/a.vesk:3:8: note: \`1' ends the data block early, where a variable name or \`}' was due; the rest of it is dropped
warning: obsolete style comment was found.
inc/a.vesk:4:1: note: \`}' begins no block (def, global, data, header, record, unit); it and the tokens after it up to the next of these words are dropped
inc/b.vesk:1:1: warning: a second \`data' block at the top level: it replaces the first when the chunk runs
inc/a.vesk:2:1: note: the first \`data' block at the top level
inc/b.vesk:3:10: error: expected a value for \`hp', found \`1e5'; the Lua would not load
inc/b.vesk:3:10: note: an exponent takes its sign: \`1e+5' is a number"
[ "$chain_status" = 1 ] || { echo "FAIL chain: status $chain_status"; failures=$((failures + 1)); }
[ "$(cat chain.err)" = "$expected" ] || { echo "FAIL chain: standard error:"; cat chain.err; failures=$((failures + 1)); }
chain
cmp -s chain.lua marked.lua || { echo "FAIL chain: the Lua differs with markers"; diff chain.lua marked.lua | head; failures=$((failures + 1)); }
grep -q "^chain.vpp:" chain.err || { echo "FAIL chain: without markers the lines are not those of the text read"; failures=$((failures + 1)); }

# ---- the chain: each token at its source column ----
# marked_case INPUT EXPECTED: INPUT (printf %b) through veskpp --line-markers
# and vesk2lua; EXPECTED begins a line of standard error.  The tokens of a
# macro stand at the reference, those that a directive makes at the
# directive; a pair's B, a record's name, and a token after a text that
# veskpp made longer, at their own place.
marked_case() {
  printf '%b' "$1" >in.vesk
  "$veskpp" --line-markers in.vesk 2>err | "$vesk2lua" >/dev/null 2>>err
  grep -q -F -- "$2" err && [ "$(grep -F -- "$2" err | head -1 | cut -c1-${#2})" = "$2" ] ||
    { echo "FAIL markers: $(printf '%b' "$1" | tail -n +2 | tr '\n' '|'): no line beginning \"$2\" in:"; sed 's/^/    /' err; failures=$((failures + 1)); }
}
MD='def { p : { x : int y : int } q : int s : string }\n'
marked_case "$MD\\\\define{O}{{ 0 1e5 }}\ndata { p : \\\\O }\n" "in.vesk:3:12: error: expected a value or \`}' in the struct value of \`p', found \`1e5'"
marked_case "$MD\\\\define{O}{{ 0 1e5 }}\ndata { p : \\\\O }\n" "in.vesk:3:15: note: \`}' begins no block"
marked_case "$MD\\\\define{L}{{ 1 2 }}\ndata { p : \\\\L q : 1e5 }\n" "in.vesk:3:19: error: expected a value for \`q'"
marked_case "$MD\\\\define{E}{}\ndata { q : \\\\E 1e5 }\n" "in.vesk:3:15: error: expected a value for \`q'"
marked_case "${MD}data { q : < old\n   1e5 > }\n" "in.vesk:3:4: error: expected a value for \`q'"
marked_case "${MD}data { s : 'a\"b' q : 1e5 }\n" "in.vesk:2:22: error: expected a value for \`q'"
marked_case "$MD\\\\begin{record}{\n  5} data { q : 1 } \\\\end{record}\n" "in.vesk:3:3: error: expected the record's name in quotes"
marked_case "$MD\\\\begin{record}{\n  5} data { q : 1 } \\\\end{record}\n" "in.vesk:2:1: note: \`{' begins no block"

# ---- one finding per dropped stretch ----
# The token that cuts the innermost value short cuts the three around it
# short too: one error; the stretch ends at the block's end.
printf '%s\ndata { list : [ [ [ 1 } } }\n' "$DEF" >in.vesk
"$vesk2lua" in.vesk >/dev/null 2>err; status=$?
[ "$status" = 1 ] || { echo "FAIL stretch: status $status"; failures=$((failures + 1)); }
[ "$(grep -c ': error: ' err)" = 1 ] || { echo "FAIL stretch: not one error:"; cat err; failures=$((failures + 1)); }
# The next variable that is read begins a new stretch, with its own error.
printf '%s\ndata { pos : { 1 ] hp : }\n' "$DEF" >in.vesk
"$vesk2lua" in.vesk >/dev/null 2>err
[ "$(grep -c ': error: ' err)" = 2 ] || { echo "FAIL stretch: not two errors:"; cat err; failures=$((failures + 1)); }

# The tokens at the top level up to the next block's keyword are one
# stretch: one fixed line and its note, whatever their number.
{ printf '%s\n' "$DEF"; for i in $(seq 1 500); do printf 'w%d : ' "$i"; done; printf '\ndata { hp : 1 }\n}\n'; } >in.vesk
"$vesk2lua" in.vesk >/dev/null 2>err
[ "$(wc -l <err)" = 4 ] && [ "$(grep -c -x -F 'warning: obsolete style comment was found.' err)" = 2 ] &&
  grep -q "^in.vesk:2:1: note: \`w1' begins no block" err && grep -q "^in.vesk:4:1: note: \`}' begins no block" err ||
  { echo "FAIL stretch: not one finding for each stray stretch:"; head -5 err; failures=$((failures + 1)); }

# ---- the cap: 100 findings, then one line that counts the rest ----
# Stray words where a value is due draw a fixed line and a note each.
{ printf '%s\ndata { hp : ' "$DEF"; for i in $(seq 1 5000); do printf 'w%d ' "$i"; done; printf '1 }\n'; } >in.vesk
"$vesk2lua" in.vesk >/dev/null 2>err; status=$?
[ "$status" = 0 ] || { echo "FAIL cap: status $status"; failures=$((failures + 1)); }
[ "$(grep -c -x -F 'warning: obsolete style comment was found.' err)" = 100 ] || { echo "FAIL cap: $(grep -c obsolete err) fixed lines"; failures=$((failures + 1)); }
[ "$(wc -l <err)" = 201 ] || { echo "FAIL cap: $(wc -l <err) lines"; failures=$((failures + 1)); }
[ "$(tail -n 1 err)" = "note: 4900 more diagnostics were suppressed" ] || { echo "FAIL cap: last line $(tail -n 1 err)"; failures=$((failures + 1)); }
"$vesk2lua" --strict in.vesk >/dev/null 2>err; status=$?
[ "$status" = 1 ] || { echo "FAIL cap: status $status with --strict"; failures=$((failures + 1)); }

if [ $failures -eq 0 ]; then echo ok; else echo "$failures failures"; fi
[ $failures -eq 0 ]
