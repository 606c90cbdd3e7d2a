# The terminal as the input: records typed there are read as any filter
# reads them, with echo, line editing and Ctrl-D as the end of the input.
. "$(dirname "$0")/lib.sh" "$1"
cd "$WORK"
start_pane

for input in /dev/tty /dev/stdin -; do
  printf '%s\nout.txt\n2,4\n' "$input" > job.ctl
  rm -f out.txt
  run "$BIN job.ctl"
  wait_for '^PLEASE WAIT' || exit 1
  check "$input: the cursor shows where to type" 1 "$(cursor_shown)"
  tm send-keys -t q "ABCDEFX"
  wait_for '^ABCDEFX$' || exit 1
  tm send-keys -t q BSpace G Enter
  tm send-keys -t q "1234567" Enter
  wait_for '^1234567$' || exit 1
  check "$input: typing is shown" 1 "$(screen | grep -c '^ABCDEFG$')"
  tm send-keys -t q C-d
  wait_for '^STATUS=' || exit 1
  check "$input: Ctrl-D ends the input" "STATUS=0" "$(screen | grep '^STATUS=')"
  check "$input: no screen, the summary" 1 "$(screen | grep -c '^# of Input record(s)         --->  2$')"
  check "$input: the edited line is the record" "BCDE|2345|" "$(tr '\r\n' '|' < out.txt | tr -s '|')"
  check_terminal_restored "$input"
done
finish
