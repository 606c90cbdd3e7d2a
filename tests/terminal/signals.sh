# Every signal that ends the process leaves the terminal as it was found,
# during a run with the progress screen and while the help waits.
. "$(dirname "$0")/lib.sh" "$1"
cd "$WORK"
start_pane
for sig in HUP TERM USR1 USR2 ALRM VTALRM PROF QUIT; do
  slow_feed 200
  cp job.ctl sig.ctl
  run "$BIN sig.ctl"
  wait_for 'Number of input rec\(s\) +[1-9]' || { FAILS=$((FAILS + 1)); stop_feed; continue; }
  kill -$sig "$(pid_of "$BIN sig.ctl")"
  wait_for '^STATUS=' || FAILS=$((FAILS + 1))
  stop_feed
  check "$sig in a run: ends as the signal does" "STATUS=$((128 + $(kill -l $sig)))" "$(screen | grep -o '^STATUS=[0-9]*')"
  check_terminal_restored "$sig in a run"
done
for sig in TERM USR1 HUP; do
  run "$BIN"
  wait_for 'Press any key' || { FAILS=$((FAILS + 1)); continue; }
  kill -$sig "$(pid_of "^$BIN\$")"
  wait_for '^STATUS=' || FAILS=$((FAILS + 1))
  check "$sig in the help: status" "STATUS=$((128 + $(kill -l $sig)))" "$(screen | grep '^STATUS=')"
  check_terminal_restored "$sig in the help"
done
finish
