# Ctrl-Z and fg: while stopped the shell has its terminal back; on return
# the program takes up its own settings and its screen again.
. "$(dirname "$0")/lib.sh" "$1"
cd "$WORK"
prompts() { history | grep -c '^Press any key to continue:'; }
start_pane

run "$BIN"
wait_for 'Press any key' || exit 1
check "help hides the cursor" 0 "$(cursor_shown)"
tm send-keys -t q C-z
wait_for 'Stopped' || exit 1
check "stopped: cursor shown" 1 "$(cursor_shown)"
tm send-keys -t q "fg; echo STATUS=\$?" Enter  # a stop drops the rest of a command line
sleep 0.5
check "back: cursor hidden again" 0 "$(cursor_shown)"
tm send-keys -t q a
for i in $(seq 1 100); do [ "$(prompts)" -ge 2 ] && break; sleep 0.05; done
check "back: a key ends the wait" 2 "$(prompts)"
tm send-keys -t q bcdef
wait_for '^STATUS=' || exit 1
check "help finished" "STATUS=0" "$(screen | grep '^STATUS=')"
check_terminal_restored "after the help"

# A run over a slowly fed input, stopped and continued.
slow_feed 60
run "$BIN job.ctl"
wait_for 'Number of input rec\(s\) +[1-9]' || exit 1
tm send-keys -t q C-z
wait_for 'Stopped' || exit 1
check "stopped run: cursor shown" 1 "$(cursor_shown)"
tm send-keys -t q "fg; echo STATUS=\$?" Enter
wait_for '^STATUS=' || exit 1
wait $FEEDER 2>/dev/null
check "repainted: top of the frame" "             ╔═════╤════╤════╤════╤════╤════╤════╤════╤════╤════╗" "$(row 8)"
check "repainted: count" "             ║Number of input rec(s)        60                  ║" "$(row 15)"
check "run finished" "STATUS=0" "$(screen | grep '^STATUS=')"
check "every record" 60 "$(wc -l < out.txt)"
check_terminal_restored "after the run"
finish
