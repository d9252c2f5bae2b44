# bash completion for veskpp and vesk2lua, installed under both names.

_vesk_complete()
{
  local cur=${COMP_WORDS[COMP_CWORD]} prev=
  [ "$COMP_CWORD" -gt 0 ] && prev=${COMP_WORDS[COMP_CWORD - 1]}
  local opts
  case $1 in
    veskpp) opts='-I -D --depfile --deptarget --strict --line-markers -v --version -h --help' ;;
    *) opts='--strict --module -v --version -h --help' ;;
  esac

  # The argument of an option.
  if [ "$1" = veskpp ]; then
    case $prev in
      -I) COMPREPLY=($(compgen -d -- "$cur")); return ;;
      -D|--deptarget) COMPREPLY=(); return ;;
      --depfile) COMPREPLY=($(compgen -f -- "$cur")); return ;;
    esac
  fi

  # Options, unless "--" ended them; otherwise the input and output files.
  local i
  for ((i = 1; i < COMP_CWORD; i++)); do
    [ "${COMP_WORDS[i]}" = -- ] && { COMPREPLY=($(compgen -f -- "$cur")); return; }
  done
  if [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W "$opts" -- "$cur"))
  else
    COMPREPLY=($(compgen -f -- "$cur"))
  fi
}
complete -o filenames -F _vesk_complete veskpp vesk2lua
