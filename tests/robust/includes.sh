#!/usr/bin/env bash
# includes.sh CASE VESKPP: the include depth bound, include cycles, and
# directories met by the include search, with files generated here.
. "$(dirname "$0")/lib.sh"
case_name=$1
pp=$2
label="veskpp $case_name"
limit=256   # VESK_MAX_INCLUDE_DEPTH: files nested below the input
includes=100000   # VESK_MAX_INCLUDES: includes in one run

# chain N: f0.vesk includes f1.vesk, ..., f(N-1).vesk includes fN.vesk,
# which holds the word "last".
chain() {
  local n=$1 i
  for ((i = 0; i < n; i++)); do
    printf 'level%d \\include{"f%d.vesk"}\n' "$i" $((i + 1)) >f$i.vesk
  done
  printf 'last\n' >f$n.vesk
}

case $case_name in
  chain_of_5000)  # 5,000 distinct files, each including the next
    chain 5000
    run /dev/null out "$pp" f0.vesk
    notes=$(for ((i = limit - 1; i >= limit - 10; i--)); do printf '\nf%d.vesk:1:19: note: included from here' $i; done)
    check 1 "error: includes nested deeper than $limit files at \`f$((limit + 1)).vesk'
f$limit.vesk:1:19: note: included here$notes
note: and $((limit - 10)) more files of includes around these"
    [ "$(count 'level' out)" = $((limit + 1)) ] || fail "$(count 'level' out) levels written before the error"
    ;;
  chain_at_limit)  # as deep as the bound allows: the whole chain comes through
    chain $limit
    run /dev/null out "$pp" f0.vesk
    check 0 ""
    [ "$(count 'level' out)" = $limit ] || fail "$(count 'level' out) levels written"
    grep -q -x -F 'last ' out || fail "the innermost file is missing"
    ;;
  cycle)  # a file that includes itself, directly or through others
    printf 'a \\include{"a.vesk"}\n' >a.vesk
    label="veskpp cycle direct"
    run /dev/null out "$pp" a.vesk
    check 1 "error: the file \`a.vesk' includes itself
a.vesk:1:12: note: included here"
    printf 'b \\include{"c.vesk"}\n' >b.vesk
    printf 'c \\include{"d.vesk"}\n' >c.vesk
    printf 'd \\include{"b.vesk"}\n' >d.vesk
    label="veskpp cycle through two others"
    run /dev/null out "$pp" b.vesk
    check 1 "error: the file \`b.vesk' includes itself
d.vesk:1:12: note: included here
c.vesk:1:12: note: included from here
b.vesk:1:12: note: included from here"
    mkdir inc
    printf 'e \\include{"e.vesk"}\n' >inc/e.vesk
    printf '\\include{"e.vesk"}\n' >main.vesk
    label="veskpp cycle found through -I"
    run /dev/null out "$pp" -I inc main.vesk
    check 1 "error: the file \`e.vesk' includes itself
inc/e.vesk:1:12: note: included here
main.vesk:1:10: note: included from here"
    label="veskpp cycle from standard input"
    run a.vesk out "$pp"
    check 1 "error: the file \`a.vesk' includes itself
<stdin>:1:12: note: included here"
    ;;
  directory_skipped)  # a directory of the name is passed over, the search goes on
    mkdir -p part.vesk one/part.vesk two
    printf 'found\n' >two/part.vesk
    printf '\\include{"part.vesk"}\n' >main.vesk
    run /dev/null out "$pp" -I one -I two main.vesk
    check 0 ""
    printf '\n\nfound \n\n' | cmp -s - out || fail "output: $(od -c out | head -5)"
    ;;
  directory_only)  # only directories of the name: the file is not found, and they are named
    mkdir -p part.vesk one/part.vesk
    printf '\\include{"part.vesk"}\n' >main.vesk
    run /dev/null out "$pp" -I one main.vesk
    check 1 "error: cannot include \`part.vesk': it is a directory
main.vesk:1:10: note: included here
note: tried \`part.vesk', a directory
note: tried \`one/part.vesk', a directory"
    ;;
  fifo_include)  # an include that is a FIFO with a writer: opened once, read through
    mkdir inc
    mkfifo inc/pipe.vesk
    printf 'from the pipe\n' >inc/pipe.vesk &
    writer=$!
    printf 'before \\include{"pipe.vesk"} after\n' >main.vesk
    run /dev/null out timeout 60 "$pp" -I inc main.vesk  # a hang would be the fault
    kill "$writer" 2>/dev/null
    check 0 ""
    grep -q -F 'from the pipe' out || fail "the FIFO's text is missing: $(cat out)"
    ;;
  unreadable_include)  # a file that is there but cannot be read is reported, not passed over
    mkdir one two
    printf 'the first copy\n' >one/a.vesk
    printf 'the second copy\n' >two/a.vesk
    chmod 000 one/a.vesk
    printf 'x \\include{"a.vesk"}\n' >main.vesk
    as_user=()
    if [ "$(id -u)" = 0 ]; then  # the super-user reads every file: run as nobody
      command -v setpriv >/dev/null || { echo "setpriv is missing: skipped"; exit 77; }
      chmod 755 "$work"
      as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
    fi
    run /dev/null out "${as_user[@]}" "$pp" -I one -I two main.vesk
    check 1 "error: cannot read input file: one/a.vesk
main.vesk:1:12: note: included here"
    grep -q -F 'copy' out && fail "a copy was read: $(cat out)"
    ;;
  include_read_error)  # an include that opens but cannot be read
    printf 'before \\include{"/proc/self/mem"} after\n' >main.vesk
    run /dev/null out "$pp" main.vesk
    check 1 "error: cannot read input file: /proc/self/mem"
    ;;
  include_bomb)  # 31 files of 128 KB in all, each including the next twice: 2^31 includes
    for ((i = 0; i < 31; i++)); do
      { printf 'level%d \\include{"b%d.vesk"}\n' $i $((i + 1)); repeat ' ' 4000; printf '\\include{"b%d.vesk"}\n' $((i + 1)); } >b$i.vesk
    done
    printf 'last\n' >b31.vesk
    [ "$(cat b*.vesk | wc -c)" -lt $((128 * 1024)) ] || fail "the bomb is larger than 128 KB"
    run /dev/null out "$pp" b0.vesk
    [ "$status" = 1 ] || fail "status $status"
    # the message, then the chain of includes that led there
    head -n 1 err | grep -q -x "error: more than $includes includes in one run at \`b[0-9]*\.vesk'" &&
      [ "$(grep -c -v '^\(b[0-9]*\.vesk:[0-9]*:[0-9]*: \)\?note: ' err)" = 1 ] ||
      fail "standard error: $(head -c 300 err)"
    ;;
  includes_at_bound)  # as many includes as the bound allows, and one more
    printf 'leaf\n' >leaf.vesk
    for n in $includes $((includes + 1)); do
      repeat '\\include{"leaf.vesk"}\n' $n >many.vesk
      label="veskpp includes_at_bound $n"
      run /dev/null out "$pp" many.vesk
      if [ $n = $includes ]; then
        check 0 ""
        [ "$(count leaf out)" = $n ] || fail "$(count leaf out) includes came through"
      else
        check 1 "error: more than $includes includes in one run at \`leaf.vesk'
many.vesk:$n:10: note: included here"
      fi
    done
    ;;
  small_stack)  # includes as deep as the bound allows, in a stack of 2 MB
    ulimit -s 2048 || fail "cannot lower the stack limit"
    chain $limit
    run /dev/null out "$pp" f0.vesk
    check 0 ""
    grep -q -x -F 'last ' out || fail "the innermost file is missing"
    ;;
  *)
    echo "unknown case $case_name" >&2
    exit 2
    ;;
esac
echo "ok: $label"
