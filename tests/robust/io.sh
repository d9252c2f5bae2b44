#!/usr/bin/env bash
# io.sh CASE PROGRAM FEEDER: failed writes and failed reads of vesk2lua or
# veskpp (PROGRAM), each of which must end with one message naming the file
# and status 1, never with status 0 (after the findings that waited, when
# the input had some).  FEEDER is the feed_then_fail helper.
. "$(dirname "$0")/lib.sh"
case_name=$1
prog=$2
feeder=$3
label="$(basename "$prog") $case_name"

# Input of both programs: a definition and LINES records of one variable
# each (a variable given twice in one data block, or a record name given
# twice, draws a warning).
input() {
  printf 'def { x : int }\n'
  awk -v n="$1" 'BEGIN { for (i = 1; i <= n; i++) printf "record \"r%d\" { data { x : 1 } }\n", i }'
}
input 1 >small.vesk
input 200000 >large.vesk   # more output than any stream buffer
mkdir dir

case $case_name in
  full_output_operand)
    for f in small large; do
      run /dev/null /dev/null "$prog" $f.vesk /dev/full
      check 1 "error: cannot write output file: /dev/full"
    done
    ;;
  full_standard_output)
    for f in small large; do
      run $f.vesk /dev/full "$prog"
      check 1 "error: cannot write output file: standard output"
      run /dev/null /dev/full "$prog" $f.vesk
      check 1 "error: cannot write output file: standard output"
    done
    ;;
  directory_input)
    # Known fault, left failing on purpose: in the sanitizer build veskpp's
    # main returns 1 here without freeing its search-path list and macro
    # table, and LeakSanitizer adds a leak report to standard error.
    run /dev/null out "$prog" dir
    check 1 "cannot open input file: dir"$'\n'"note: Is a directory"
    [ ! -s out ] || fail "output written"
    run /dev/null out "$prog" dir result
    check 1 "cannot open input file: dir"$'\n'"note: Is a directory"
    [ ! -e result ] || fail "the output file was created"
    ;;
  read_error_operand)  # an operand that opens, but whose first read fails
    run /dev/null out "$prog" /proc/self/mem
    check 1 "error: cannot read input file: /proc/self/mem"
    ;;
  read_error_standard_input)  # standard input is a directory: it opens, reading fails
    run dir out "$prog"
    check 1 "error: cannot read input file: standard input"
    ;;
  read_error_part_way)  # megabytes of good input, more than a read block, then the read fails
    input 400000 | head -c 2000000 >part.vesk   # cut inside a record
    total=$(count 'x : 1' part.vesk)
    run /dev/null out "$feeder" part.vesk "$prog"
    if [ "$status" = 77 ]; then
      cat err >&2
      exit 77
    fi
    check 1 "error: cannot read input file: standard input"
    case $(basename "$prog") in
      vesk2lua) lines=$(count 'x = 1,' out) ;;
      *) lines=$(count 'x : 1' out) ;;
    esac
    # What was read before the failure came through, and not all of it.
    [ "$lines" -gt 0 ] && [ "$lines" -lt "$total" ] || fail "$lines of $total data lines came through"
    ;;
  full_output_after_a_name_given_again)  # the name's warning waits for the record's end: it comes before the error
    { printf 'def { xs[] : int }\nrecord "a" { }\nrecord "a" { data { xs : ['
      awk 'BEGIN { for (i = 0; i < 40000; i++) printf " %d", i }'   # more output than the writer holds
      printf ' ] } }\n'; } >again.vesk
    warning=$'warning: the record name `"a"\' is given again: this record replaces the first when the chunk runs'
    run /dev/null /dev/full "$prog" again.vesk
    check 1 "again.vesk:3:8: $warning"$'\n'"again.vesk:2:8: note: the first record of that name"$'\n'"error: cannot write output file: standard output"
    status=0
    cat again.vesk | "$prog" >/dev/full 2>err || status=$?
    check 1 "<stdin>:3:8: $warning"$'\n'"<stdin>:2:8: note: the first record of that name"$'\n'"error: cannot write output file: standard output"
    ;;
  *)
    echo "unknown case $case_name" >&2
    exit 2
    ;;
esac
echo "ok: $label"
