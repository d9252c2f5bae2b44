#!/usr/bin/env bash
# veskpp_test.sh CASE VESKPP: veskpp's command line: the -I and -D forms, option
# positions, operands, file errors, -v and -h, POSIXLY_CORRECT, "--",
# missing arguments, and the dependency file of --depfile.  Each case runs
# in a fresh scratch directory with small inputs written here.
set -u
case_name=$1
pp=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
work=$(mktemp -d "${TMPDIR:-/tmp}/veskpp-cli.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
unset POSIXLY_CORRECT

failures=0
label=""

# run ARGS...: veskpp with standard input from the file stdin (empty unless
# a case writes it); standard output to out, standard error to err, the
# exit status to $status.
: >stdin
run() {
  status=0
  "$pp" "$@" <stdin >out 2>err || status=$?
}

fail() {
  echo "FAIL: $case_name: $label: $*" >&2
  failures=$((failures + 1))
}

# expect STATUS OUT ERR: the last run's status and exact standard output and
# standard error (printf %b escapes are taken in OUT and ERR).
expect() {
  printf '%b' "$2" >want_out
  printf '%b' "$3" >want_err
  [ "$status" = "$1" ] || fail "exit status $status, expected $1"
  cmp -s want_out out || fail "standard output $(od -An -c out | head -5) expected $(od -An -c want_out | head -5)"
  cmp -s want_err err || fail "standard error: $(head -c 400 err), expected: $(cat want_err)"
}

# expect_file NAME CONTENT: the file exists and holds exactly CONTENT (%b).
expect_file() {
  printf '%b' "$2" >want_file
  if [ ! -f "$1" ]; then fail "no file $1"; return; fi
  cmp -s want_file "$1" || fail "$1 holds $(od -An -c "$1" | head -8), expected $(od -An -c want_file | head -8)"
}

absent() { [ ! -e "$1" ] || fail "$1 exists, and should not"; }

usage='Usage: veskpp [options] [input [output]]\nExpands the directives of a vesk source (input, or standard input) into\nplain vesk text (output, or standard output).  Diagnostics go to standard\nerror.\nOptions:\n  -I <directory>           add <directory> to the search paths\n  -D <name>[=<definition>] define macro <name> (= <definition>)\n      --depfile <file>     write a make rule naming every file read\n      --deptarget <name>   the rule'"'"'s target (default: the output operand)\n      --strict             any warning fails the run (written as an error)\n      --line-markers       mark the source file and line of the text, for\n                           the messages of vesk2lua\n  -v, --version            output version information and exit\n  -h, --help               display this help and exit\n'
version='veskpp (vesk) 0.1.1\n'

case $case_name in
  include_forms)
    mkdir inc other
    printf 'from inc\n' >inc/a.txt
    printf 'from other\n' >other/a.txt
    printf 'x \\include{"a.txt"}\n' >main.vesk
    # Each line: the directory the file comes from, then the words.
    while read -r want words; do
      label=$words
      # shellcheck disable=SC2086
      run $words
      expect 0 "x \n\nfrom $want \n\n" ""
    done <<'CASES'
inc -I inc main.vesk
inc -Iinc main.vesk
inc -I inc/ main.vesk
inc -Iinc/ main.vesk
inc main.vesk -I inc
inc -I missing -I inc main.vesk
inc -I inc -I other main.vesk
other -I other -I inc main.vesk
other -Iother -Iinc main.vesk
CASES
    label="an empty -I is passed over"
    run -I '' -I inc main.vesk
    expect 0 "x \n\nfrom inc \n\n" ""
    label="without -I the file is not found"
    run main.vesk
    expect 1 "x " "error: cannot find the file \`a.txt'\nmain.vesk:1:12: note: included here\nnote: tried \`a.txt'\n"
    ;;

  define_forms)
    printf '[ \\A ]\n' >main.vesk
    for form in "-D A=1|1" "-DA=1|1" "-D A=B=C|B=C" "-DA=B=C|B=C" "-D A|" "-D A=|" "-DA|" "-D A=x=|x=" "-D A=1 -D A=1|1" "-D A -D A=|"; do
      label="${form%|*}"
      # shellcheck disable=SC2086
      run ${form%|*} main.vesk
      expect 0 "[ ${form#*|} ] \n" ""
    done
    label="-D A=1 -D A=2: the first is used, and the second is told"
    run -D A=1 -D A=2 main.vesk
    expect 0 "[ 1 ] \n" "warning: -D A is given again with another definition; the first (\`1') is used\n"
    label="a definition keeps its blanks"
    run -D 'A= two  blanks ' main.vesk
    expect 0 "[  two  blanks  ] \n" ""
    label="-D =X names no macro X"
    printf 'ok \\X\n' >x.vesk
    run -D =X x.vesk
    expect 1 "ok " "error: cannot find macro named \`X'\nx.vesk:1:5: note: referred to here\n"
    label="-D =X otherwise changes nothing"
    run -D =X -D A=1 main.vesk
    expect 0 "[ 1 ] \n" ""
    label="-D comes before a define of the source"
    printf '\\define{A}{src}\\A\n' >src.vesk
    run -D A=cli src.vesk
    expect 0 "cli \n" ""
    ;;

  option_positions)
    mkdir inc
    printf 'I\n' >inc/a.txt
    printf '\\include{"a.txt"} \\A\n' >main.vesk
    label="options after both operands"
    run main.vesk result.txt -I inc -D A=1
    expect 0 "" ""
    expect_file result.txt "\n\nI \n1 \n"
    label="options between the operands"
    run -D A=2 main.vesk -I inc result.txt
    expect 0 "" ""
    expect_file result.txt "\n\nI \n2 \n"
    ;;

  operands)
    printf 'a b\n' >main.vesk
    cp main.vesk stdin
    label="no operand: standard input to standard output"
    run
    expect 0 "a b \n" ""
    : >stdin
    label="one operand: the file to standard output"
    run main.vesk
    expect 0 "a b \n" ""
    label="two operands: the file to the file, which is truncated"
    printf 'old text that is longer\n' >result.txt
    run main.vesk result.txt
    expect 0 "" ""
    expect_file result.txt "a b \n"
    label="three operands: the usage, nothing opened"
    run main.vesk new1.txt new2.txt
    expect 1 "" "$pp: extra operand 'new2.txt'\n$usage"
    absent new1.txt
    absent new2.txt
    label="three operands that do not exist"
    run nope1 nope2 nope3
    expect 1 "" "$pp: extra operand 'nope3'\n$usage"
    ;;

  file_errors)
    label="missing input, output operand not created"
    run nope.vesk result.txt
    expect 1 "" "cannot open input file: nope.vesk\nnote: No such file or directory\n"
    absent result.txt
    label="missing input, existing output not truncated"
    printf 'keep\n' >kept.txt
    run nope.vesk kept.txt
    expect 1 "" "cannot open input file: nope.vesk\nnote: No such file or directory\n"
    expect_file kept.txt "keep\n"
    label="missing input alone"
    run sub/nope.vesk
    expect 1 "" "cannot open input file: sub/nope.vesk\nnote: No such file or directory\n"
    label="a directory is no input"
    mkdir dir
    run dir
    expect 1 "" "cannot open input file: dir\nnote: Is a directory\n"
    label="output in a missing directory"
    printf 'a\n' >main.vesk
    run main.vesk missing/result.txt
    expect 1 "" "cannot open output file: missing/result.txt\nnote: No such file or directory\n"
    ;;

  version_and_help)
    printf 'a\n' >main.vesk
    for form in "-v" "--version" "--vers" "--v" "-v nope.vesk" "main.vesk result.txt -v" "one two three -v" "-I inc -v -D A"; do
      label=$form
      # shellcheck disable=SC2086
      run $form
      expect 0 "" "$version"
    done
    for form in "-h" "--help" "--he" "-h nope.vesk" "main.vesk result.txt --help"; do
      label=$form
      # shellcheck disable=SC2086
      run $form
      expect 0 "" "$usage"
    done
    absent result.txt
    label="the first of -v and -h counts"
    run -h -v
    expect 0 "" "$usage"
    run -v -h
    expect 0 "" "$version"
    ;;

  posixly_correct)
    mkdir inc
    printf 'I\n' >inc/a.txt
    printf '\\include{"a.txt"}\n' >main.vesk
    label="options before the operand still count"
    POSIXLY_CORRECT=1 run -I inc main.vesk
    expect 0 "\n\nI \n\n" ""
    label="after the first operand, words are operands"
    POSIXLY_CORRECT=1 run main.vesk -I inc
    expect 1 "" "$pp: extra operand 'inc'\n$usage"
    label="an option word after the input names the output"
    POSIXLY_CORRECT=1 run -I inc main.vesk -v
    expect 0 "" ""
    expect_file ./-v "\n\nI \n\n"
    ;;

  end_of_options)
    printf 'dash\n' >-v
    label="-- makes -v an operand"
    run -- -v
    expect 0 "dash \n" ""
    label="-- then two operands"
    run -- -v -h
    expect 0 "" ""
    expect_file ./-h "dash \n"
    label="options before -- still count"
    printf '\\A\n' >main.vesk
    run -D A=1 -- main.vesk
    expect 0 "1 \n" ""
    ;;

  bad_options)
    mkdir inc
    printf 'I\n' >inc/a.txt
    printf 'x \\include{"a.txt"}\n' >main.vesk
    # The parser's wording is its own; a diagnostic naming the program and
    # the option, then the usage and status 1, before any file is opened.
    printf '%b' "$usage" >want_usage
    for form in "main.vesk -I:I" "main.vesk -D:D" "-x main.vesk:x" "--nope main.vesk:nope" "--dep main.vesk:dep" \
                "main.vesk result.txt -x:x" "--strict=1 main.vesk:strict"; do
      label=${form%:*}
      # shellcheck disable=SC2086
      run -I inc ${form%:*}
      [ "$status" = 1 ] || fail "exit status $status, expected 1"
      [ -s out ] && fail "standard output $(od -An -c out | head -3)"
      head -n 1 err | grep -q -- "${form##*:}" && head -n 1 err | grep -q veskpp || fail "no diagnostic: $(cat err)"
      tail -n +2 err | cmp -s - want_usage || fail "no usage after the diagnostic: $(cat err)"
      absent result.txt
    done
    ;;

  long_paths_and_bodies)
    label="a search directory of 3700 characters"
    dir=long
    while [ ${#dir} -lt 3700 ]; do
      n=$((3700 - ${#dir} - 1))
      [ $n -gt 200 ] && n=200
      dir=$dir/$(head -c $n /dev/zero | tr '\0' d)
    done
    mkdir -p "$dir"
    printf 'deep\n' >"$dir/a.txt"
    printf '\\include{"a.txt"}\n' >main.vesk
    run -I "$dir" main.vesk
    expect 0 "\n\ndeep \n\n" ""
    label="a directory longer than the system takes is passed over"
    run -I "$(head -c 6000 /dev/zero | tr '\0' x)" -I "$dir" main.vesk
    expect 0 "\n\ndeep \n\n" ""
    run -I "$(head -c 6000 /dev/zero | tr '\0' x)" main.vesk
    expect 1 "" "error: cannot find the file \`a.txt'\nmain.vesk:1:10: note: included here\nnote: tried \`a.txt'\nnote: tried \`$(head -c 6000 /dev/zero | tr '\0' x)/a.txt'\n"
    label="a macro body of 100 KB"
    body=$(seq -f 'w%05g' 1 17000 | tr '\n' ' ')
    body=${body% }
    printf '\\define{BIG}{%s}\\BIG\n' "$body" >big.vesk
    run big.vesk
    expect 0 "$body \n" ""
    [ "$(wc -c <out)" -gt 100000 ] || fail "the body is only $(wc -c <out) bytes"
    ;;

  depfile_rule)
    mkdir inc
    printf 'A \\include{"b.txt"}\n' >inc/a.txt
    printf 'B\n' >b.txt
    printf '\\include{"a.txt"}\n\\include{"a.txt"}\n\\include{"b.txt"}\n' >main.vesk
    label="target is the output operand; input and each include once"
    run -I inc --depfile deps.d main.vesk result.txt
    expect 0 "" ""
    expect_file deps.d 'result.txt: \\\n main.vesk \\\n inc/a.txt \\\n b.txt\n'
    label="the output is what it is without the option"
    cp result.txt with.txt
    run -I inc main.vesk result.txt
    expect 0 "" ""
    cmp -s with.txt result.txt || fail "output differs with --depfile"
    label="--deptarget names the target"
    run -I inc --depfile=deps2.d --deptarget all.lua main.vesk
    [ "$status" = 0 ] || fail "exit status $status"
    expect_file deps2.d 'all.lua: \\\n main.vesk \\\n inc/a.txt \\\n b.txt\n'
    label="from standard input only the included files"
    cp main.vesk stdin
    run -I inc --depfile deps3.d --deptarget out.vesk
    [ "$status" = 0 ] || fail "exit status $status"
    expect_file deps3.d 'out.vesk: \\\n inc/a.txt \\\n b.txt\n'
    : >stdin
    label="an input without includes"
    printf 'x\n' >plain.vesk
    run --depfile deps4.d plain.vesk plain.out
    expect 0 "" ""
    expect_file deps4.d 'plain.out: \\\n plain.vesk\n'
    ;;

  depfile_escapes)
    printf 'S\n' >'my file.txt'
    printf 'D\n' >'cost$.txt'
    printf 'H\n' >'n#1.txt'
    printf '\\include{"my file.txt"} \\include{"cost$.txt"} \\include{"n#1.txt"}\n' >'in put.vesk'
    run --depfile deps.d --deptarget 'my target$#' 'in put.vesk' result.txt
    expect 0 "" ""
    expect_file deps.d 'my\\ target$$\\#: \\\n in\\ put.vesk \\\n my\\ file.txt \\\n cost$$.txt \\\n n\\#1.txt\n'
    ;;

  depfile_on_failure)
    printf 'a\n' >a.txt
    printf '\\include{"a.txt"} \\UNDEFINED\n' >undefined.vesk
    label="a fatal error leaves no dependency file"
    run --depfile deps.d undefined.vesk result.txt
    [ "$status" = 1 ] || fail "exit status $status, expected 1"
    absent deps.d
    label="a missing include leaves no dependency file"
    printf '\\include{"nope.txt"}\n' >missing.vesk
    run --depfile deps.d missing.vesk result.txt
    expect 1 "" "error: cannot find the file \`nope.txt'\nmissing.vesk:1:10: note: included here\nnote: tried \`nope.txt'\n"
    absent deps.d
    label="a cycle leaves no dependency file"
    printf '\\include{"cycle.vesk"}\n' >cycle.vesk
    run --depfile deps.d cycle.vesk result.txt
    expect 1 "" "error: the file \`cycle.vesk' includes itself\ncycle.vesk:1:10: note: included here\n"
    absent deps.d
    label="a missing input leaves no dependency file"
    run --depfile deps.d nope.vesk result.txt
    expect 1 "" "cannot open input file: nope.vesk\nnote: No such file or directory\n"
    absent deps.d
    label="a construct that stops a file fails the run: no dependency file"
    printf '\\include{"a.txt"} \\header \\include{"never.txt"}\n' >broken.vesk
    run --depfile deps.d broken.vesk result.txt
    expect 1 "" "broken.vesk:1:20: error: expected begin, end, include, define or a macro name after \`\\\\', found \`header'; the rest of this file is dropped\n"
    absent deps.d
    label="no target for standard output"
    run --depfile deps5.d a.txt
    [ "$status" = 1 ] || fail "exit status $status, expected 1"
    [ -s err ] || fail "no message"
    absent deps5.d
    ;;

  no_depfile_options)
    # The run happens in a folder of its own, so that only its files count.
    mkdir project
    printf 'a\n' >project/a.txt
    printf '\\include{"a.txt"}\n' >project/main.vesk
    label="without --depfile no file but the output appears"
    (cd project && exec "$pp" main.vesk result.txt) >out 2>err
    status=$?
    expect 0 "" ""
    expect_file project/result.txt "\n\na \n\n"
    [ "$(ls -A project | tr '\n' ' ')" = "a.txt main.vesk result.txt " ] || fail "files: $(ls -A project | tr '\n' ' ')"
    ;;

  *)
    echo "veskpp_test.sh: no case $case_name" >&2
    exit 2
    ;;
esac

[ "$failures" = 0 ] || exit 1
echo "ok $case_name"
