# Ctrl-C during a run over a slowly fed input.
. "$(dirname "$0")/lib.sh" "$1"
cd "$WORK"
start_pane
slow_feed 400
run "$BIN job.ctl"
wait_for 'Number of input rec\(s\) +[1-9]' || exit 1
sleep 0.3
tm send-keys -t q C-c
wait_for '^STATUS=' || exit 1
stop_feed

count=$(row 15 | sed -E 's/.*rec\(s\) +([0-9]+).*/\1/')
# The message starts right behind the count and runs on to the last column.
prefix="             ║Number of input rec(s)        ${count}"
message="Control-Break pressed.  Program aborting ..."
check "message at the cursor, behind the count" "$prefix${message:0:$((80 - ${#prefix}))}" "$(row 15)"
check "message goes on in the next row" "${message:$((80 - ${#prefix}))}" "$(row 16 | cut -c1-$((${#message} - 80 + ${#prefix})))"
check "closing message" 1 "$(screen | grep -c '^Questions or suggestions regarding QUARNEL should be directed')"
check "status" "STATUS=1" "$(screen | grep '^STATUS=')"
lines=$(wc -l < out.txt)
check "whole records only" "$lines" "$(grep -c $'^BCDEJ\r$' out.txt)"
check "no record after the message" 1 "$([ "$lines" -ge "$count" ] && [ "$lines" -le $((count + 1)) ] && echo 1)"
check_terminal_restored "after the interrupt"

# Inside one long line the elapsed time goes on, and Ctrl-C is answered.
rm -f in.txt out.txt
mkfifo in.txt
( printf 'ABCDEFGHIJKLM\r\n'; for i in $(seq 1 80); do printf '%4096s' ''; sleep 0.05; done ) > in.txt 2>/dev/null &
FEEDER=$!
run "$BIN job.ctl"
wait_for 'Number of input rec\(s\) +1' || exit 1
wait_for 'Elapsed Time     0 Min  2 Sec' 100 || FAILS=$((FAILS + 1))
tm send-keys -t q C-c
wait_for '^STATUS=' || exit 1
stop_feed
check "long line: interrupted" "STATUS=1" "$(screen | grep -o '^STATUS=[0-9]*')"
check "long line: the record before it" "BCDEJ" "$(tr -d '\r' < out.txt)"
check_terminal_restored "after the long line"
finish
