# The progress screen after runs over prepared inputs.
. "$(dirname "$0")/lib.sh" "$1"
cd "$WORK"

# A 1000-byte input whose text ends at byte n: one record, then a Ctrl-Z.
input_to() {
  local n=$1
  { head -c $((n - 1)) /dev/zero | tr '\0' 'A'; printf '\n\032'; head -c $((1000 - n - 1)) /dev/zero | tr '\0' 'z'; } > in.txt
}

side="             ║                                                  ║"
rule="             ╠══════════════════════════════════════════════════╣"
frame_rows=(
  ""
  "QUARNEL 2.0"
  "DATE LAST REVISED: Sep 14 1993"
  ""
  ""
  "PLEASE WAIT........"
  "             0%                                              100%"
  "             ╔═════╤════╤════╤════╤════╤════╤════╤════╤════╤════╗"
  "BAR"
  "             ╠═════╧════╧════╧════╧════╧════╧════╧════╧════╧════╣"
  "TEXT"
  "$rule"
  "TEXT"
  "$rule"
  "TEXT"
  "$side"
  "$side"
  "             ╚══════════════════════════════════════════════════╝"
)

printf 'in.txt\nout.txt\n2,4\n10,1\n' > job.ctl
start_pane

# percentage of the last position, blocks in the bar
for case in "5 0" "15 0" "25 2" "500 26" "995 50" "1000 51"; do
  set -- $case
  if [ "$1" = 1000 ]; then
    { head -c 999 /dev/zero | tr '\0' 'A'; printf '\n'; } > in.txt
  else
    input_to "$1"
  fi
  run "$BIN job.ctl"
  wait_for '^STATUS=' || { FAILS=$((FAILS + 1)); continue; }
  name="bar at position $1"
  for y in $(seq 1 18); do
    want=${frame_rows[$((y - 1))]}
    case $want in
      BAR)
        bar=$(printf '%*s' "$2" '' | sed 's/ /█/g')
        if [ "$2" = 51 ]; then
          want="             ║$bar"
        else
          want=$(printf '             ║%s%*s║' "$bar" $((50 - $2)) '')
        fi ;;
      TEXT) continue ;;
    esac
    check "$name: row $y" "$want" "$(row "$y")"
  done
  check "$name: elapsed" "             ║Elapsed Time     0 Min  0 Sec                     ║" "$(row 11)"
  check "$name: count" "             ║Number of input rec(s)        1                   ║" "$(row 15)"
  if [ "$2" -ge 26 ]; then
    check "$name: estimate" "             ║Estimated Time   0 Min  0 Sec                     ║" "$(row 13)"
  else
    check "$name: no estimate" "$side" "$(row 13)"
  fi
  check "$name: row 20 empty" "" "$(row 20)"
  check "$name: closing" "Questions or suggestions regarding QUARNEL should be directed" "$(row 21)"
  check "$name: closing 2" "to the author" "$(row 22)"
  check "$name: status" "STATUS=0" "$(row 24)"
  check "$name: one output line" 1 "$(wc -l < out.txt)"
  check "$name: cursor shown" "1" "$(cursor_shown)"
done

# The bar carries its colour, unless NO_COLOR says otherwise.
{ head -c 999 /dev/zero | tr '\0' 'A'; printf '\n'; } > in.txt
run "$BIN job.ctl"
wait_for '^STATUS=' && check "bar in yellow" 1 "$(tm capture-pane -e -p -t q | sed -n 9p | grep -c $'\e\\[93m█')"
start_pane NO_COLOR=1
run "$BIN job.ctl"
wait_for '^STATUS=' && check "NO_COLOR: no colour" 0 "$(tm capture-pane -e -p -t q | grep -c $'\e\\[93m')"
check "NO_COLOR: bar drawn" "             ║███████████████████████████████████████████████████" "$(row 9)"

# Without UTF-8, plain ASCII stand-ins.
start_pane LANG=C
run "$BIN job.ctl"
wait_for '^STATUS=' && {
  check "ASCII: top" "             +=====+====+====+====+====+====+====+====+====+====+" "$(row 8)"
  check "ASCII: bar" "             |###################################################" "$(row 9)"
  check "ASCII: bottom" "             +==================================================+" "$(row 18)"
}

# A dumb terminal gets no screen at all, only the summary lines.
start_pane TERM=dumb
run "$BIN job.ctl"
wait_for '^STATUS=' && check "dumb: summary" "# of Input record(s)         --->  1" "$(screen | grep -m1 '^# of Input')"

check_terminal_restored "after the runs"
finish
