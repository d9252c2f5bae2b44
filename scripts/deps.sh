#!/usr/bin/env bash
# Installs the Debian packages that building and testing vesk need, when
# they are missing.  As root it runs apt-get; otherwise it names them.
set -euo pipefail

packages=(g++ make cmake ninja-build libiberty-dev libgtest-dev lua5.4 clang libclang-rt-14-dev
          afl++ mandoc m4 time valgrind dpkg-dev python3 gcc)

missing=()
for p in "${packages[@]}"; do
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
