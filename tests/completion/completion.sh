#!/bin/bash
# The bash completion: installed for quarnel, it offers every switch that
# --help describes and none that the program refuses, and file names where
# a file is named.
set -u
BIN=$(realpath "$1")
COMP=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
touch job.ctl layout.csv in.txt ./-d
mkdir jobs
# shellcheck source=/dev/null
source "$COMP"
fails=0
check() {
  [ "$2" == "$3" ] && return
  echo "FAIL: $1"
  echo "  want: [$2]"
  echo "  got:  [$3]"
  fails=$((fails + 1))
}
# What the completion offers for the command line in its arguments, the
# last being the word under the cursor; sorted, one line.
offers() {
  COMP_WORDS=("$@")
  COMP_CWORD=$(($# - 1))
  COMPREPLY=()
  _quarnel
  [ ${#COMPREPLY[@]} -eq 0 ] || printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' '
}

check "complete -p" "complete -o filenames -F _quarnel quarnel" "$(complete -p quarnel)"
check "a long switch" "--schema " "$(offers quarnel --sch)"
check "after the control file" "--quiet " "$(offers quarnel job.ctl --q)"
check "a switch of one dash" "-FILE " "$(offers quarnel job.ctl -F)"
check "the control file" "job.ctl jobs " "$(offers quarnel jo)"
check "after --schema" "layout.csv " "$(offers quarnel --schema la)"
check "after --input" "in.txt " "$(offers quarnel job.ctl --input i)"
check "after --output" "job.ctl jobs " "$(offers quarnel --input in.txt --output j)"
check "after --, a name" "-d " "$(offers quarnel --csv -- -)"
check "no value offered for --record" "" "$(offers quarnel --record '')"
check "after --copybook" "layout.csv " "$(offers quarnel --copybook l)"
check "the ways of --bad-data" "empty hex stop " "$(offers quarnel job.ctl --bad-data '')"

offered=$(offers quarnel --)
described=$("$BIN" --help | grep -oE '^--[a-z][a-z-]*' | sort -u)
for sw in $described; do
  case " $offered " in *" $sw "*) ;; *) check "--help's $sw offered" "$sw" "" ;; esac
done
for sw in $offered; do
  [ "$sw" == "--" ] && continue
  if "$BIN" nothere.ctl "$sw" 1 2>&1 | grep -q '^Unknown option'; then
    check "offered $sw accepted" "accepted" "refused"
  fi
done
[ -n "$described" ] || check "--help lists switches" "some" ""

[ "$fails" -eq 0 ] && { echo PASS; exit 0; }
echo "$fails failure(s)"
exit 1
