#!/usr/bin/env bash
# no_false_alarms.sh CASE VESK2LUA VESKPP: well-formed inputs draw no
# diagnostic and pass --strict.
#   golden     every golden case that expects no message and status 0
#   examples   the bundled examples, through both programs
#   generated  a thousand generated sources through the chain with line
#              markers, and generated converter inputs of every plain shape
top=$(cd "$(dirname "$0")/../.." && pwd)
absolute() { echo "$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"; }
case_name=$1
v2l=$(absolute "$2")
pp=$(absolute "$3")
. "$top/tests/robust/lib.sh"
golden=$top/tests/golden
label="no false alarms: $case_name"
checked=0

# clean WHAT: the last run (status, err) was clean.
clean() {
  if [ "$status" != 0 ] || [ -s err ]; then
    echo "FAIL: $label: $1: status $status" >&2
    head -n 5 err | sed 's/^/    /' >&2
    exit 1
  fi
  checked=$((checked + 1))
}

# chain DIR MAIN ARGS...: veskpp --strict --line-markers ARGS MAIN | vesk2lua --strict, in DIR.
chain() {
  local dir=$1 main=$2
  shift 2
  status=0
  (cd "$dir" && "$pp" --strict --line-markers "$@" "$main") >chain.vpp 2>err || status=$?
  [ "$status" = 0 ] && { "$v2l" --strict chain.vpp >chain.lua 2>err || status=$?; }
}

# A case expects no message and status 0 when it has neither file.
expects_clean() { [ ! -e "$1.err" ] && [ ! -e "$1.status" ]; }

case $case_name in
  golden)
    for f in "$golden"/vesk2lua/*.vesk "$golden"/vesk2lua/*/*.vesk; do
      [ -e "$f" ] || continue
      expects_clean "${f%.vesk}" && [ ! -e "${f%.vesk}.args" ] || continue
      status=0
      "$v2l" --strict <"$f" >out 2>err || status=$?
      clean "vesk2lua ${f#"$golden"/}"
    done
    # The preprocessor's cases are its input, not always the converter's:
    # veskpp alone for them, the chain for the chain's.
    for f in "$golden"/veskpp/*.vesk "$golden"/veskpp/*/*.vesk "$golden"/chain/*.vesk "$golden"/chain/*/*.vesk; do
      [ -e "$f" ] || continue
      expects_clean "${f%.vesk}" || continue
      args=()
      [ -f "${f%.vesk}.args" ] && read -r -d '' -a args <"${f%.vesk}.args"
      for i in "${!args[@]}"; do [ "${args[$i]}" = "{}" ] && unset 'args[i]'; done
      case $f in
        "$golden"/veskpp/*)
          status=0
          (cd "$(dirname "$f")" && "$pp" --strict --line-markers "${args[@]}" "$(basename "$f")") >out 2>err || status=$? ;;
        *) chain "$(dirname "$f")" "$(basename "$f")" "${args[@]}" ;;
      esac
      clean "${f#"$golden"/}"
    done
    ;;
  examples)
    chain "$top/examples/game" main.vesk -I inc
    clean "examples/game"
    chain "$top/examples/cmake-project" hero.vesk -I common -I hero -D HP=100
    clean "examples/cmake-project/hero.vesk"
    chain "$top/examples/cmake-project" monster.vesk -I monster -I common -D HP=40 -D 'NAME="goblin"'
    clean "examples/cmake-project/monster.vesk"
    ;;
  generated)
    python3 "$top/bench/gen.py" small 1000 --seed 11 --dir small || fail "gen.py small"
    for f in small/*.vsk; do
      chain small "$(basename "$f")"
      clean "$f"
    done
    for kind in vars records strings comments; do
      for seed in 1 2 3 4 5; do
        python3 "$top/bench/gen.py" shape "$kind" --size 0.05 --seed "$seed" --dir "shape" || fail "gen.py shape"
        status=0
        "$v2l" --strict shape/main.vsk >out 2>err || status=$?
        clean "shape $kind seed $seed"
      done
    done
    python3 "$top/bench/gen.py" conv --size 0.5 --seed 3 -o conv.vesk || fail "gen.py conv"
    status=0
    "$v2l" --strict conv.vesk >out 2>err || status=$?
    clean "gen.py conv"
    ;;
  *)
    echo "unknown case $case_name" >&2
    exit 2
    ;;
esac
[ "$checked" -gt 0 ] || fail "nothing was checked"
label="$label ($checked inputs)"
echo "ok: $label"
