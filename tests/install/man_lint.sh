#!/usr/bin/env bash
# Lints manual pages with mandoc and fails on any warning (or worse).
#   man_lint.sh MANDOC PAGE...
set -uo pipefail
mandoc=$1
shift
out=$("$mandoc" -T lint -W warning "$@" 2>&1)
status=$?
if [ -n "$out" ] || [ "$status" -ne 0 ]; then
  printf '%s\n' "$out" >&2
  echo "FAIL: mandoc -T lint reported problems (status $status)" >&2
  exit 1
fi
echo "$# pages lint clean"
