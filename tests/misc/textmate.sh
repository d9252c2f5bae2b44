#!/usr/bin/env bash
# Installs the reference TextMate tokenizer (the npm packages vscode-textmate
# and vscode-oniguruma) into WORKDIR, once, and runs textmate.js with it.
#   textmate.sh NODE NPM MANIFEST WORKDIR
set -euo pipefail
node=$1 npm=$2 manifest=$3 work=$4
here=$(cd "$(dirname "$0")" && pwd)
fail() { echo "FAIL: $*" >&2; exit 1; }
[ -n "$node" ] && [ -x "$node" ] || fail "Node.js is not installed (scripts/deps.sh test installs it)"
[ -n "$npm" ] && [ -x "$npm" ] || fail "npm is not installed (scripts/deps.sh test installs it)"
mkdir -p "$work"
if [ ! -f "$work/node_modules/vscode-textmate/package.json" ] ||
   [ ! -f "$work/node_modules/vscode-oniguruma/package.json" ]; then
  "$npm" install --prefix "$work" --no-save --no-audit --no-fund --loglevel=error \
         vscode-textmate@9 vscode-oniguruma@2 > "$work/npm.log" 2>&1 \
    || { cat "$work/npm.log" >&2; fail "npm could not install vscode-textmate and vscode-oniguruma"; }
fi
NODE_PATH=$work/node_modules "$node" "$here/textmate.js" "$manifest" "$here/sample.vesk" "$here/scopes.tsv"
