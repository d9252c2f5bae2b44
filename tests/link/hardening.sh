#!/usr/bin/env bash
# A program keeps the protections that its link gives it: it is position
# independent, binds every symbol when it starts and then makes the
# relocated data read-only, and has no segment that is both writable and
# executable, nor an executable stack.  The headers and read-only data stay
# out of the executable segment.  Each failure is named on a line of its own.
#   hardening.sh PROGRAM
set -euo pipefail
program=$1

header=$(LC_ALL=C readelf -hW "$program")
dynamic=$(LC_ALL=C readelf -dW "$program")
segments=$(LC_ALL=C readelf -lW "$program")

failed=0
fail() {
  echo "FAIL: $program $1" >&2
  failed=1
}

if ! grep -q 'Type: *DYN' <<< "$header" || ! grep -Eq '\(FLAGS_1\).*\bPIE\b' <<< "$dynamic"; then
  fail "is not position independent"
fi
grep -Eq '\(FLAGS\).*\bBIND_NOW\b|\(FLAGS_1\).*\bNOW\b' <<< "$dynamic" || fail "binds its symbols lazily"
grep -q 'GNU_RELRO' <<< "$segments" || fail "has no read-only segment after relocation"
stack=$(awk '$1 == "GNU_STACK" { print $(NF - 1) }' <<< "$segments")
[ -n "$stack" ] || fail "does not say whether its stack is executable"
[[ $stack != *E* ]] || fail "has an executable stack"
# LOAD OFFSET VIRTADDR PHYSADDR FILESIZ MEMSIZ FLAGS ALIGN: the flags are
# one to three fields (R, RW, R E, RWE)
while read -r first offset _; do
  line=$(awk -v o="$offset" '$1 == "LOAD" && $2 == o' <<< "$segments")
  flags=$(sed -E 's/^ *LOAD( +[^ ]+){5} +//; s/ +0x[0-9a-f]+$//' <<< "$line")
  if [[ $flags == *W*E* ]]; then fail "has a segment that is writable and executable"; fi
  if [ "$offset" = 0x000000 ] && [[ $flags == *E* ]]; then fail "has its headers in an executable segment"; fi
done < <(awk '$1 == "LOAD"' <<< "$segments")
exit $failed
