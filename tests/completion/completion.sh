#!/bin/bash
# The bash completion: installed for quarnel, it offers every switch that
# --help describes and none that the program refuses, file names where a
# file is named, and after --code-page every code page the program knows.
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

# The code pages: those the program lists when it refuses a name it does not
# know ("1140 to 1149" being ten), against those offered after --code-page.
listed=$("$BIN" nothere.ctl --code-page not-a-page 2>&1 |
  sed -n '/^Unknown code page/,/^$/p' | tail -n +2 | tr ',' ' ' |
  awk '{ for (i = 1; i <= NF; i++) {
           if ($i == "to") { for (p = $(i - 1) + 1; p <= $(i + 1); p++) print p; i++ }
           else if ($i ~ /^[0-9]+(-[0-9]+)?$/) print $i } }' | sort | tr '\n' ' ')
[ -n "$listed" ] || check "the program lists its code pages" "some" ""
check "the code pages offered" "$listed" "$(offers quarnel job.ctl --code-page '')"
check "code pages by their first digits" "$(tr ' ' '\n' <<<"$listed" | grep '^114' | tr '\n' ' ')" \
  "$(offers quarnel job.ctl --code-page 114)"
refused() { "$BIN" nothere.ctl --code-page "$1" 2>&1 | grep -q '^Unknown code page'; }
refused 9999 || check "an unknown code page refused" "refused" "accepted"
for page in $(offers quarnel --code-page ''); do
  ! refused "$page" || check "offered code page $page accepted" "accepted" "refused"
done

[ "$fails" -eq 0 ] && { echo PASS; exit 0; }
echo "$fails failure(s)"
exit 1
