#!/usr/bin/env bash
# Opens sample.vesk in Vim (silent Ex mode, no user configuration) with the
# vesk files of misc/vim first on the runtime path, and checks what
# vim_check.vim reports: the file type, the syntax groups of scopes.tsv,
# the compiler's errorformat, and :make with the programs in BINDIR.
#   vim.sh VIM MISC WORKDIR BINDIR
set -euo pipefail
vim=$1 misc=$2 work=$3 bin=$4
here=$(cd "$(dirname "$0")" && pwd)
fail() { echo "FAIL: $*" >&2; exit 1; }
[ -n "$vim" ] && [ -x "$vim" ] || fail "Vim is not installed (scripts/deps.sh test installs it)"
rm -rf "$work"
mkdir -p "$work"
cp "$here/sample.vesk" "$work/"
printf 'def { hp : int }\ndata {\n  hp : \\HQ\n}\n' > "$work/make.vesk"

out=$work/result
cd "$work"
VESK_CASES=$here/scopes.tsv VESK_OUT=$out VESK_BIN=$bin VESK_MAKE=make.vesk \
  "$vim" -Es -N -u NONE -i NONE --cmd "set rtp^=$misc/vim" -c 'filetype on' -c 'syntax on' \
         -c "edit $work/sample.vesk" -S "$here/vim_check.vim" > "$work/vim.log" 2>&1 || true
[ -f "$out" ] || { cat "$work/vim.log" >&2; fail "Vim stopped before the checks ended"; }
[ "$(tail -n 1 "$out")" = done ] || fail "the checks did not end"
if [ "$(wc -l < "$out")" -ne 1 ]; then
  sed '$d' "$out" >&2
  fail "Vim's view of sample.vesk differs"
fi
echo "Vim: file type, $(grep -vc '^#' "$here/scopes.tsv") syntax groups and the errorformat as expected"
