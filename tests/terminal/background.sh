# Runs in the background never touch the terminal's modes: started with &
# a run goes as with -s; put in the background with Ctrl-Z and bg it goes
# on without its screen, and fg brings the screen back.
. "$(dirname "$0")/lib.sh" "$1"
cd "$WORK"
FRAME_TOP="             ╔═════╤════╤════╤════╤════╤════╤════╤════╤════╤════╗"
stops() { history | grep -c 'Stopped'; }
modes() {  # the terminal's modes as the shell sees them now
  tm send-keys -t q "stty -a | grep -qE -- ' -(echo|icanon) ' && echo MODES=OFF || echo MODES=ON" Enter
  wait_for '^MODES=' || return
  screen | grep '^MODES=' | tail -1
}
start_pane

slow_feed 20
run "$BIN job.ctl & wait \$!"
wait_for '^STATUS=' || exit 1
stop_feed
check "started with &: it ends by itself" "STATUS=0" "$(screen | grep '^STATUS=')"
check "started with &: never stopped" 0 "$(stops)"
check "started with &: no screen" 0 "$(screen | grep -c '╔')"
check "started with &: the summary" 1 "$(screen | grep -c '^# of Input record(s)         --->  20$')"
check "started with &: every record" 20 "$(wc -l < out.txt)"
check_terminal_restored "started with &"

# Ctrl-Z and bg, once and then again after an fg.
for times in 1 2; do
  slow_feed 200  # long enough for every check while it runs
  run "$BIN job.ctl"
  for i in $(seq 1 "$times"); do
    wait_for 'Number of input rec\(s\) +[1-9]' || exit 1
    tm send-keys -t q C-z
    wait_for 'Stopped' || exit 1
    tm clear-history -t q
    tm send-keys -t q "clear; bg" Enter
    wait_for 'job.ctl &' || exit 1
    check "bg $i of $times: the shell's modes while it runs" "MODES=ON" "$(modes)"
    tm send-keys -t q "clear; jobs" Enter
    wait_for '^\[1\]' || exit 1
    check "bg $i of $times: it goes on" 1 "$(screen | grep -c '^\[1\]+ *Running')"
    check "bg $i of $times: not stopped again" 0 "$(stops)"
    tm send-keys -t q "clear; fg" Enter
    wait_for "$FRAME_TOP" || exit 1
    check "fg $i of $times: the screen again" "$FRAME_TOP" "$(row 8)"
  done
  tm send-keys -t q C-z
  wait_for 'Stopped' || exit 1
  tm send-keys -t q "clear; bg; wait %1; echo STATUS=\$?" Enter
  wait_for '^STATUS=' || exit 1
  stop_feed
  check "bg at the end ($times): status" "STATUS=0" "$(screen | grep '^STATUS=')"
  check "bg at the end ($times): every record" 200 "$(wc -l < out.txt)"
  check_terminal_restored "after bg ($times)"
done
finish
