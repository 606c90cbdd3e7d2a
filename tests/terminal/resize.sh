# A terminal made small during a run and large again gets the whole screen
# painted again; while it is too small nothing is drawn.
. "$(dirname "$0")/lib.sh" "$1"
cd "$WORK"
start_pane
slow_feed 60
run "$BIN job.ctl"
wait_for 'Number of input rec\(s\) +[1-9]' || exit 1
tm resize-window -t q -x 50 -y 12
sleep 0.5
tm resize-window -t q -x 80 -y 25
sleep 0.5
top="             ╔═════╤════╤════╤════╤════╤════╤════╤════╤════╤════╗"
check "painted again: title" "QUARNEL 2.0" "$(row 2)"
check "painted again: top of the frame" "$top" "$(row 8)"
check "painted again: under the bar" "             ╠═════╧════╧════╧════╧════╧════╧════╧════╧════╧════╣" "$(row 10)"
check "painted again: bottom" "             ╚══════════════════════════════════════════════════╝" "$(row 18)"
# Smaller than the screen at the end: the messages still come.
tm resize-window -t q -x 70 -y 20
wait_for '^STATUS=' || exit 1
wait $FEEDER 2>/dev/null
check "messages while small" 1 "$(history | grep -c '^Questions or suggestions regarding QUARNEL')"
check "run finished" "STATUS=0" "$(screen | grep '^STATUS=')"
tm resize-window -t q -x 80 -y 25
check "every record" 60 "$(wc -l < out.txt)"
check_terminal_restored "after the resizes"
finish
