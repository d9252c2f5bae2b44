#!/usr/bin/env bash
# The shell completions: bash completes each case of the table below to the
# words listed (sorted), both completions offer every option that the
# programs' --help names, and zsh's completion system registers _vesk for
# both programs.
#   completion.sh MISC WORKDIR VESKPP VESK2LUA [ZSH]
set -uo pipefail
misc=$1 work=$2 veskpp=$3 vesk2lua=$4 zsh=${5:-}
fail() { echo "FAIL: $*" >&2; exit 1; }
rm -rf "$work"
mkdir -p "$work/inc" "$work/out"
: > "$work/main.vesk"
: > "$work/-odd.vesk"
cd "$work" || exit 1

# shellcheck source=/dev/null
source "$misc/completions/vesk.bash"
complete -p veskpp vesk2lua > /dev/null || fail "vesk.bash registers no completion for both programs"

# A command line (the last word is the one completed) | the words expected.
cases=(
  'veskpp --dep|--depfile --deptarget'
  'veskpp --|--depfile --deptarget --help --line-markers --strict --version'
  'veskpp -|--depfile --deptarget --help --line-markers --strict --version -D -I -h -v'
  'vesk2lua --|--help --module --strict --version'
  'vesk2lua --dep|'
  'vesk2lua --m|--module'
  'veskpp -I |inc out'
  'veskpp -D |'
  'veskpp --depfile ma|main.vesk'
  'veskpp ma|main.vesk'
  'vesk2lua main.vesk o|out'
  'veskpp -- -|-odd.vesk'
)
failures=0
for c in "${cases[@]}"; do
  line=${c%%|*} want=${c#*|}
  read -r -a COMP_WORDS <<< "$line"
  [[ $line == *' ' ]] && COMP_WORDS+=('')
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _vesk_complete "${COMP_WORDS[0]}" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  got=$(printf '%s\n' "${COMPREPLY[@]}" | sed '/^$/d' | LC_ALL=C sort | tr '\n' ' ' | sed 's/ $//')
  if [ "$got" != "$want" ]; then
    echo "FAIL: bash: '$line' completes to '$got', expected '$want'" >&2
    failures=$((failures + 1))
  fi
done
[ "$failures" -eq 0 ] || exit 1
echo "bash: ${#cases[@]} completions as expected"

# Every option of --help (the words in the option column, before the
# descriptions) is offered by both completions.
zsh_lines() {  # zsh_lines PROGRAM: the lines of _vesk for PROGRAM
  sed -n "/^  $1)\$/,/;;/p" "$misc/completions/_vesk"
}
for program in veskpp vesk2lua; do
  binary=$veskpp
  [ "$program" = vesk2lua ] && binary=$vesk2lua
  options=$("$binary" --help 2>&1 | sed -n '/^Options:/,$p' | cut -c 1-27 |
            grep -oE '(^|[ ,])--?[A-Za-z][-A-Za-z]*' | sed 's/^[ ,]//' | sort -u)
  [ -n "$options" ] || fail "$program --help names no options"
  COMP_WORDS=("$program" -)
  COMP_CWORD=1
  _vesk_complete "$program" - "$program"
  # grep reads all its input (no -q): with pipefail, a writer cut off by a
  # grep that had its match would fail the test when the run is slow.
  for option in $options; do
    printf '%s\n' "${COMPREPLY[@]}" | grep -x -- "$option" >/dev/null || fail "bash does not complete $program $option"
    zsh_lines "$program" | grep -E -- "(['{,*])$option([[+=,}])" >/dev/null || fail "_vesk lacks $program $option"
  done
  echo "$program: bash and zsh offer every option of --help ($(echo $options))"
done

[ -n "$zsh" ] && [ -x "$zsh" ] || fail "zsh is not installed (scripts/deps.sh test installs it)"
got=$("$zsh" -f -c "fpath=('$misc/completions' \$fpath); autoload -Uz compinit; compinit -u -d '$work/zcompdump';
                    print -r -- \$_comps[veskpp] \$_comps[vesk2lua]") || fail "zsh: compinit failed"
[ "$got" = "_vesk _vesk" ] || fail "zsh: veskpp and vesk2lua complete with '$got', expected '_vesk _vesk'"
"$zsh" -n "$misc/completions/_vesk" || fail "zsh: _vesk does not parse"
echo "zsh: _vesk completes both programs"
