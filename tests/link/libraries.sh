#!/usr/bin/env bash
# A program loads the C library and nothing else (a static one loads nothing):
# libiberty is linked in statically, and the C++ runtime is not needed at all.  Each shared library
# costs every run the loader's time to map and relocate it.
#   libraries.sh PROGRAM
set -euo pipefail
program=$1

status=0
out=$(LC_ALL=C ldd "$program" 2>&1) || status=$?
case $out in
  # a static program (position independent or not) loads nothing
  *"not a dynamic executable"* | *"statically linked"*) exit 0 ;;
esac
if [ $status -ne 0 ]; then
  echo "FAIL: ldd $program: $out" >&2
  exit 1
fi

extra=
while read -r name _; do
  case $name in
    linux-vdso.so.* | libc.so.* | /lib*/ld-linux*.so.* | ld-linux*.so.*) ;;
    *) extra="$extra $name" ;;
  esac
done <<< "$out"
if [ -n "$extra" ]; then
  echo "FAIL: $program loads more than the C library:$extra" >&2
  echo "$out" >&2
  exit 1
fi
