# Helpers of the robustness scripts (sourced).  Each script works in a
# fresh temporary directory, removed when it ends.
set -u
work=$(mktemp -d "${TMPDIR:-/tmp}/vesk-robust.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

label=""
status=0

fail() {
  echo "FAIL: $label: $*" >&2
  exit 1
}

# run IN OUT COMMAND...: runs COMMAND with standard input from IN and
# standard output to OUT; its status goes to $status, its standard error
# to the file err.
run() {
  local in=$1 out=$2
  shift 2
  status=0
  "$@" <"$in" >"$out" 2>err || status=$?
}

# check STATUS MESSAGE: the last run ended with STATUS and wrote exactly
# MESSAGE and a line feed on standard error (nothing when MESSAGE is empty).
check() {
  local want_status=$1 want_err=$2
  if [ -n "$want_err" ]; then printf '%s\n' "$want_err" >want_err; else : >want_err; fi
  if [ "$status" != "$want_status" ] || ! cmp -s want_err err; then
    echo "FAIL: $label" >&2
    echo "  status $status, expected $want_status" >&2
    echo "  standard error (first lines):" >&2
    head -c 2000 err | head -n 10 | sed 's/^/    /' >&2
    echo "  expected standard error:" >&2
    sed 's/^/    /' want_err >&2
    exit 1
  fi
}

# repeat TEXT N: TEXT written N times (TEXT without "/", "&" or "\").
repeat() {
  head -c "$2" /dev/zero | sed "s/\x0/$1/g"
}

# count TEXT FILE: how many times the fixed string TEXT occurs in FILE.
count() {
  grep -o -F -- "$1" "$2" | wc -l
}
