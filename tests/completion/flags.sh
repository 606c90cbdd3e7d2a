#!/bin/bash
# The switches are declared once: those --help tells (its first page for
# the one-dash switches, "MORE SWITCHES" for the rest, and --help and
# --version, which answer alone), the manual page's options and the
# completion's words are the same set, each switch taking a value in all
# three or in none. Fails naming every switch one of them lacks.
set -u
BIN=$(realpath "$1")
MAN=$(realpath "$2")
COMP=$(realpath "$3")
fails=0

# "NAME value" or "NAME alone", one a line, sorted.
from_help() {
  local text
  text=$("$BIN" --help) || return
  # Page 1: "               -d     To make ...".
  sed -nE 's/^ {15}(-[A-Za-z]+) .*/\1 alone/p' <<<"$text"
  # A switch's name, then one space and its value's word, or two and its text.
  sed -n '/^MORE SWITCHES$/,$p' <<<"$text" |
    sed -nE 's/^(--([a-z][a-z-]*)?)( [^ ].*)?$/\1 value/p; s/^(--([a-z][a-z-]*)?)  .*/\1 alone/p'
  for sw in --help --version; do
    "$BIN" "$sw" >/dev/null 2>&1 && echo "$sw alone"
  done
}

# An option is a .TP item: ".B \-\-csv", or ".BI \-\-record " N"".
from_man() {
  awk '/^\.TP/ { getline; print }' "$MAN" | sed 's/\\-/-/g' |
    sed -nE 's/^\.B (-[A-Za-z-]*)$/\1 alone/p; s/^\.BI (-[A-Za-z-]+) .*/\1 value/p'
}

from_completion() {
  local kind list
  for kind in files:value values:value flags:alone short:alone; do
    list=$(sed -nE "s/^ *local ${kind%%:*}='([^']*)'$/\1/p" "$COMP")
    [ -n "$list" ] || echo "no-list-${kind%%:*} alone"
    for sw in $list; do echo "$sw ${kind#*:}"; done
  done
  # "--" is offered as a word of its own after the lists.
  # shellcheck disable=SC2016 # the completion's own text, not ours to expand
  grep -q '\$values --"' "$COMP" && echo "-- alone"
}

help=$(from_help | sort -u)
man=$(from_man | sort -u)
comp=$(from_completion | sort -u)
[ "$(wc -l <<<"$help")" -ge 20 ] || { echo "FAIL: --help tells too few switches: $help"; fails=$((fails + 1)); }

# Lines of the first set missing from the second.
missing() { comm -23 <(echo "$2") <(echo "$4") | sed "s/^/FAIL: in $1, not in $3: /"; }
report=$(missing "--help" "$help" "the manual page" "$man"
  missing "the manual page" "$man" "--help" "$help"
  missing "--help" "$help" "the completion" "$comp"
  missing "the completion" "$comp" "--help" "$help")
if [ -n "$report" ]; then
  echo "$report"
  fails=$((fails + $(wc -l <<<"$report")))
fi

[ "$fails" -eq 0 ] && { echo PASS; exit 0; }
echo "$fails failure(s)"
exit 1
