# bash completion for quarnel: its switches, file names where a file is
# named (the control file, a layout file, --input, --output), and the
# values of --bad-data, --code-page, --describe, --names and --occurs.

_quarnel() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}
  # Every switch stands in one of these: one that names a file, one with
  # another value, or one alone.
  local files='--schema --copybook --input --output'
  local values='--record --range --code-page --bad-data --jobs --copybook-format --describe --table --null --names --fields --float --rdw-endian --rdw-adjust --bdw-adjust --length-field --skip-head --skip-tail --occurs --segment-field --segment'
  local flags='--csv --json --header --trim --lf --raw --quiet --rdw --bdw --help --version --chars --keep-zeros'
  local short='-d -a -s -FILE'
  # The code pages by the names the program lists when it refuses another.
  local pages='037 273 277 278 280 284 285 297 500 871 1047
    1140 1141 1142 1143 1144 1145 1146 1147 1148 1149
    437 850 852 858 1250 1252 8859-1 8859-15'
  local i
  COMPREPLY=()
  # After "--" every word is a name.
  for ((i = 1; i < COMP_CWORD; i++)); do
    if [[ ${COMP_WORDS[i]} == -- ]]; then
      COMPREPLY=($(compgen -f -- "$cur"))
      return
    fi
  done
  case " $files " in *" $prev "*)
    COMPREPLY=($(compgen -f -- "$cur"))
    return ;;
  esac
  case " $values " in *" $prev "*)
    [[ $prev == --bad-data ]] && COMPREPLY=($(compgen -W 'stop empty hex' -- "$cur"))
    [[ $prev == --copybook-format ]] && COMPREPLY=($(compgen -W 'fixed free' -- "$cur"))
    [[ $prev == --names ]] && COMPREPLY=($(compgen -W 'sql' -- "$cur"))
    [[ $prev == --float ]] && COMPREPLY=($(compgen -W 'ibm ieee' -- "$cur"))
    [[ $prev == --rdw-endian ]] && COMPREPLY=($(compgen -W 'big little' -- "$cur"))
    [[ $prev == --occurs ]] && COMPREPLY=($(compgen -W 'max shift' -- "$cur"))
    [[ $prev == --code-page ]] && COMPREPLY=($(compgen -W "$pages" -- "$cur"))
    [[ $prev == --describe ]] && COMPREPLY=($(compgen -W 'sql json' -- "$cur"))
    return ;;
  esac
  case $cur in
    --*=*) ;;
    --*) COMPREPLY=($(compgen -W "$flags $files $values --" -- "$cur")) ;;
    -*) COMPREPLY=($(compgen -W "$short $flags $files $values" -- "$cur")) ;;
    *) COMPREPLY=($(compgen -f -- "$cur")) ;;
  esac
}
complete -o filenames -F _quarnel quarnel
