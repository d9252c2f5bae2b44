#!/usr/bin/env bash
# Runs the examples of a manual page and compares what they print with what
# the page shows, so that the page cannot drift from the programs.
#
#   man_examples.sh [--all] PAGE WORKDIR PROGRAM...
#
# With --all, every example block of the page must be one of these.
# An example block (.EX ... .EE) preceded by the comment line
#   .\" test: file NAME   holds the contents of the file NAME;
#   .\" test: run         holds commands, each on a line that begins with
#                         "$ ", and after each command the lines it prints
#                         on standard output.
# Files are written into WORKDIR/sandbox, in page order, and the commands
# run there, in page order, with the PROGRAMs first on PATH.  The page text is
# unescaped as roff shows it (\e, \-, \&, \(aq, \(dq, \(ga).
set -euo pipefail

all=0
if [ "$1" = --all ]; then
  all=1
  shift
fi
page=$1 work=$2
shift 2
rm -rf "$work"
mkdir -p "$work/steps" "$work/sandbox" "$work/bin"
work=$(cd "$work" && pwd)
for program in "$@"; do
  ln -s "$(cd "$(dirname "$program")" && pwd)/$(basename "$program")" "$work/bin/"
done

# One step file per block: steps/NNN.file (first line: the name) or NNN.run.
awk -v steps="$work/steps" -v all="$all" '
function unescape(s,    out, i, c, n) {
  out = ""
  n = length(s)
  for (i = 1; i <= n; i++) {
    c = substr(s, i, 1)
    if (c != "\\") { out = out c; continue }
    c = substr(s, i + 1, 1)
    if (c == "e") { out = out "\\"; i++ }
    else if (c == "-") { out = out "-"; i++ }
    else if (c == "&") { i++ }
    else if (c == "(") {
      c = substr(s, i + 2, 2)
      if (c == "aq") out = out "\047"
      else if (c == "dq") out = out "\""
      else if (c == "ga") out = out "`"
      else { print "unknown escape \\(" c " in: " s > "/dev/stderr"; bad = 1 }
      i += 3
    } else { print "unknown escape \\" c " in: " s > "/dev/stderr"; bad = 1; i++ }
  }
  return out
}
/^\.\\" test: / {
  kind = $3
  if (kind == "file") name = $4
  else if (kind != "run") { print "unknown test comment: " $0 > "/dev/stderr"; bad = 1 }
  next
}
/^\.EX/ && kind != "" {
  count++
  path = sprintf("%s/%03d.%s", steps, count, kind)
  if (kind == "file") print name > path
  else printf "" > path
  inblock = 1
  next
}
/^\.EX/ && all {
  print "example block in line " NR " has no test comment" > "/dev/stderr"
  bad = 1
  next
}
/^\.EE/ && inblock { close(path); inblock = 0; kind = ""; next }
inblock { print unescape($0) > path }
END {
  if (inblock) { print "unterminated example block" > "/dev/stderr"; bad = 1 }
  exit bad
}
' "$page"

steps=("$work"/steps/*)
if [ ! -e "${steps[0]}" ]; then
  echo "FAIL: $page has no tested examples" >&2
  exit 1
fi

export PATH="$work/bin:$PATH"
unset MAKEFLAGS MFLAGS MAKELEVEL  # a make example prints the same under any parent
failures=0 runs=0
for step in "${steps[@]}"; do
  case "$step" in
    *.file)
      name=$(head -n 1 "$step")
      mkdir -p "$(dirname "$work/sandbox/$name")"
      tail -n +2 "$step" > "$work/sandbox/$name"
      ;;
    *.run)
      # Split the block into commands and the output expected after each.
      n=0
      while IFS= read -r line || [ -n "$line" ]; do
        if [ "${line:0:2}" = '$ ' ]; then
          n=$((n + 1))
          printf '%s\n' "${line:2}" > "$step.cmd$n"
          : > "$step.want$n"
        elif [ "$n" -eq 0 ]; then
          echo "FAIL: $step: output before the first command" >&2
          exit 1
        else
          printf '%s\n' "$line" >> "$step.want$n"
        fi
      done < "$step"
      for ((i = 1; i <= n; i++)); do
        runs=$((runs + 1))
        (cd "$work/sandbox" && bash "$step.cmd$i") > "$step.got$i" 2> "$step.err$i" || true
        # File times come from a clock that ticks every few milliseconds: a
        # `touch' right after a make could give its file the same time as
        # the target, and make would then find nothing to do.
        sleep 0.02
        if ! cmp -s "$step.want$i" "$step.got$i"; then
          echo "FAIL: $(basename "$page"): \$ $(cat "$step.cmd$i")" >&2
          diff -u "$step.want$i" "$step.got$i" | sed -n '3,$p' >&2 || true
          failures=$((failures + 1))
        fi
      done
      ;;
  esac
done
if [ "$runs" -eq 0 ]; then
  echo "FAIL: $page has no example commands" >&2
  exit 1
fi
echo "$(basename "$page"): $runs example commands checked, $failures failed"
[ "$failures" -eq 0 ]
