#!/usr/bin/env bash
# lua_loads.sh VESK2LUA LUAC: on inputs made of random pieces of the format,
# well-formed and broken alike (a fixed seed), every run that ends with
# status 0 wrote Lua that loads, and every run whose Lua would not load
# ends with status 1: the converter knows the shape of what it writes on
# every path, not only on the ones that a table of cases names.
top=$(cd "$(dirname "$0")/../.." && pwd)
v2l=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
luac=$2
. "$top/tests/robust/lib.sh"
label="lua_loads"
python3 - <<'PY' || fail "the generator failed"
import random
rng = random.Random(20261221)
schema = "def { hp : int name : string pos : { x : int y : int } list[] : int items[] : { id : ID at : { a : int } } }\n"
pieces = ["hp", "name", "pos", "list", "items", ":", ":", ":", "=", "{", "{", "}", "}", "[", "[", "]", "]",
          "1", "-2", "0.5", "1e+3", "1e5", "0250", "+.", "\"s\"", "'q'", "\"open", "note", "true", "<", ">", "\\",
          "data", "header", "record", "\"r\"", "unit", "def", "global", "class", "// c\n", "/* c */", ";", ","]
for i in range(1500):
    n = rng.randint(1, 40)
    body = " ".join(rng.choice(pieces) for _ in range(n))
    kind = rng.randrange(4)
    if kind == 0:
        text = schema + "data { " + body + " }\n"
    elif kind == 1:
        text = schema + "record \"r\" { data { " + body + " } }\n"
    elif kind == 2:
        text = schema + "header { def { hp : int } data { " + body + " } }\n"
    else:
        text = schema + body + "\n"
    with open("in%04d.vesk" % i, "w") as f:
        f.write(text)
PY
loads=0 refused=0
for f in in*.vesk; do
  status=0
  "$v2l" "$f" >out.lua 2>err || status=$?  # standard output: all that was written, also on failure
  if "$luac" -p out.lua 2>/dev/null; then
    loads=$((loads + 1))
  else
    refused=$((refused + 1))
    [ "$status" = 1 ] || fail "$f: the Lua does not load, and the status is $status: $(cat "$f")"
  fi
done
# Both kinds must be among the inputs, or the test shows nothing.
[ "$loads" -gt 100 ] && [ "$refused" -gt 100 ] || fail "$loads inputs loaded, $refused did not"
echo "ok: $label ($loads loaded, $refused refused)"
