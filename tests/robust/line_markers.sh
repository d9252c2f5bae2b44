#!/usr/bin/env bash
# line_markers.sh VESKPP: on generated sources (includes, macros, directives
# over several lines), every line that veskpp --line-markers writes begins
# with a token that stands at the file, line and column that the markers
# give it in the source, or with what a directive or macro reference there
# became; and without markers the output is what it always was.
top=$(cd "$(dirname "$0")/../.." && pwd)
pp=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
. "$top/tests/robust/lib.sh"
label="line markers"
python3 "$top/bench/gen.py" small 200 --seed 5 --dir small || fail "gen.py small"
python3 "$top/bench/gen.py" shape chain --size 0.2 --seed 5 --dir chain || fail "gen.py shape chain"
python3 - "$pp" <<'PY' || fail "a line stands elsewhere than its marker says"
import os, re, subprocess, sys
pp = sys.argv[1]
checked = 0
for directory, args in (("small", []), ("chain", ["-Iinc"])):
    for name in sorted(f for f in os.listdir(directory) if f.endswith(".vsk")):
        run = lambda extra: subprocess.run([pp] + extra + args + [name], cwd=directory, capture_output=True, text=True)
        marked, plain = run(["--line-markers"]), run([])
        if marked.returncode or plain.returncode or marked.stderr or plain.stderr:
            sys.exit("%s/%s: veskpp failed: %s" % (directory, name, marked.stderr + plain.stderr))
        # Without the markers, the same tokens (the lines may break elsewhere).
        strip = lambda text: " ".join(l for l in text.split("\n") if not l.startswith("//#line ")).split()
        if strip(marked.stdout) != strip(plain.stdout):
            sys.exit("%s/%s: the tokens differ with markers" % (directory, name))
        sources, file, line = {}, None, None
        for out in marked.stdout.split("\n"):
            m = re.match(r'//#line (\d+) "(.*)"$', out)
            if m:
                line, file = int(m.group(1)), m.group(2)
                continue
            text = out.lstrip(" ")
            if text and file is not None:
                if file not in sources:
                    with open(os.path.join(directory, file)) as f:
                        sources[file] = f.read().split("\n")
                src = sources[file][line - 1]
                column = len(out) - len(text)
                first = text.split(" ")[0]
                if src[column:column + len(first)] != first and src[column:column + 1] != "\\":
                    sys.exit("%s/%s: %r is not at %s:%d:%d (%r)" % (directory, name, first, file, line, column + 1, src))
                checked += 1
            if line is not None:
                line += 1
if checked < 1000:
    sys.exit("only %d lines checked" % checked)
print("%d lines at their place" % checked)
PY
echo "ok: $label"
