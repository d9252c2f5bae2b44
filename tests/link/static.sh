#!/usr/bin/env bash
# A program is linked the way the build says: "static" has no program
# interpreter and names no shared library, "dynamic" is started by the
# dynamic loader and names the C library.
#   static.sh PROGRAM static|dynamic
set -euo pipefail
program=$1 link=$2

segments=$(LC_ALL=C readelf -lW "$program")
dynamic=$(LC_ALL=C readelf -dW "$program")
interp=no needed=no
if grep -q '^ *INTERP ' <<< "$segments"; then interp=yes; fi
if grep -q '(NEEDED)' <<< "$dynamic"; then needed=yes; fi

case $link in
  static)
    if [ $interp = yes ]; then echo "FAIL: $program is started by a program interpreter" >&2; exit 1; fi
    if [ $needed = yes ]; then echo "FAIL: $program names shared libraries" >&2; exit 1; fi ;;
  dynamic)
    if [ $interp = no ]; then echo "FAIL: $program has no program interpreter" >&2; exit 1; fi
    if ! grep -q '(NEEDED).*\[libc\.so\.' <<< "$dynamic"; then
      echo "FAIL: $program does not name the C library" >&2; exit 1
    fi ;;
  *) echo "usage: static.sh PROGRAM static|dynamic" >&2; exit 2 ;;
esac
