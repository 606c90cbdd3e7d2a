# Records to standard output: on a terminal they are written there, with no
# screen; with standard output in a file the screen goes to standard error.
. "$(dirname "$0")/lib.sh" "$1"
cd "$WORK"
{ head -c 999 /dev/zero | tr '\0' 'A'; printf '\n'; } > in.txt
printf 'in.txt\n-\n1,5\n' > job.ctl
start_pane

run "$BIN job.ctl"
wait_for '^STATUS=' || exit 1
check "records on the terminal" 1 "$(screen | grep -c '^AAAAA$')"
check "no screen" 0 "$(screen | grep -c '╔')"
# Standard error is that terminal too: on a terminal the messages stay.
check "the title on the terminal" 1 "$(screen | grep -c '^QUARNEL 2.0')"
check "the summary on the terminal" 1 "$(screen | grep -c '^# of Input record(s) *---> *1$')"
check "status" "STATUS=0" "$(screen | grep '^STATUS=')"
check_terminal_restored "records on the terminal"

run "$BIN job.ctl > out.txt"
wait_for '^STATUS=' || exit 1
check "screen on standard error: frame" "             ╔═════╤════╤════╤════╤════╤════╤════╤════╤════╤════╗" "$(row 8)"
check "screen on standard error: count" "             ║Number of input rec(s)        1                   ║" "$(row 15)"
check "standard output: the records alone" "AAAAA" "$(tr -d '\r' < out.txt)"
check "status" "STATUS=0" "$(screen | grep '^STATUS=')"
check_terminal_restored "screen on standard error"

# Standard input as the input: the keyboard is left alone, the share is
# that of the file behind it.
printf -- '-\n-\n1,5\n' > filter.ctl
run "$BIN filter.ctl < in.txt > out.txt"
wait_for '^STATUS=' || exit 1
check "from standard input" "AAAAA" "$(tr -d '\r' < out.txt)"
check "from standard input: the bar" "             ║███████████████████████████████████████████████████" "$(row 9)"
check_terminal_restored "from standard input"

# A range needs a file it can read from any byte: the terminal, as standard
# input or by its name, is refused at once, and the terminal left as it was.
printf -- '-\nout.txt\n1,5\n' > range-stdin.ctl
printf '/dev/tty\nout.txt\n1,5\n' > range-tty.ctl
for job in range-stdin range-tty; do
  run "$BIN $job.ctl --range 0-"
  wait_for '^STATUS=' || exit 1
  check "$job: refused" 1 "$(screen | grep -c '^Option --range reads a file, not standard input, a pipe or a terminal$')"
  check "$job: status" "STATUS=2" "$(screen | grep '^STATUS=')"
  check_terminal_restored "$job"
done
finish
