#!/usr/bin/env bash
# Installs the Debian packages that vesk needs, when they are missing.  As
# root it runs apt-get; otherwise it names them and fails.
#
#   scripts/deps.sh build   what building the programs needs (the default)
#   scripts/deps.sh test    that, and what scripts/test.sh runs: GoogleTest,
#                           the Lua interpreters, the fuzzers, the editor and
#                           package checks, the benchmark's peers
#   scripts/deps.sh --list build|test   print the packages, one a line
set -euo pipefail

build=(g++ cmake ninja-build libiberty-dev)
# An entry PACKAGE:COMMAND counts as present when COMMAND is on PATH, so that
# a Node.js from another source than Debian's is taken as it is.
test=(libgtest-dev make gcc python3 dpkg-dev
      lua5.1 lua5.2 lua5.3 lua5.4 luajit
      clang libclang-rt-14-dev afl++ valgrind
      mandoc lintian vim-nox zsh nodejs:node npm:npm
      m4 time)

list=0
if [ "${1:-}" = --list ]; then
  list=1
  shift
fi
case "${1:-build}" in
  build) wanted=("${build[@]}") ;;
  test) wanted=("${build[@]}" "${test[@]}") ;;
  *) echo "usage: scripts/deps.sh [--list] [build|test]" >&2; exit 1 ;;
esac
if [ "$list" -eq 1 ]; then
  printf '%s\n' "${wanted[@]%%:*}"
  exit 0
fi

missing=()
for entry in "${wanted[@]}"; do
  p=${entry%%:*}
  if [ "$p" != "$entry" ] && command -v "${entry#*:}" >/dev/null; then
    continue
  fi
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "vesk needs these Debian packages; install them, for instance with" >&2
  echo "  sudo apt-get install ${missing[*]}" >&2
  exit 1
fi
echo "installing: ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq "${missing[@]}" >/dev/null
