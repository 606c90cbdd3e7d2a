# Names and control lines come from outside: on a terminal their control
# characters and what is not text are shown as '?', so they cannot drive it.
. "$(dirname "$0")/lib.sh" "$1"
cd "$WORK"
printf 'ABCDEFGHIJKLM\r\n' > in.txt
printf 'in.txt\nout.txt\n\033[2J\033[31mzz\n' > line.ctl
printf 'in.txt\nnodir/\377\033]0;TITLE\a.out\n2,4\n' > name.ctl
start_pane
title=$(tm display -p -t q '#{pane_title}')

run "$BIN \$'\\e]0;TITLE\\a\\e[31mx.ctl'"
wait_for '^STATUS=' || exit 1
check "control name: shown safely" " Failed to open CONTROL FILE ?]0;TITLE??[31mx.ctl" "$(screen | grep 'Failed to open')"
check "control name: title unchanged" "$title" "$(tm display -p -t q '#{pane_title}')"
check "control name: no colour" 0 "$(tm capture-pane -e -p -t q | grep -c $'\e\\[31m')"

run "$BIN line.ctl"
wait_for '^STATUS=' || exit 1
check "control line: shown safely" "ERROR in Line(3): ?[2J?[31MZZ" "$(screen | grep -o 'ERROR in Line.*')"
check "control line: the screen not cleared" 1 "$(screen | grep -c '^QUARNEL 2.0')"

run "$BIN name.ctl -s"
wait_for '^STATUS=' || exit 1
check "output name: not text, escapes" " Failed to open OUTPUT FILE nodir/??]0;TITLE?.out" "$(screen | grep 'Failed to open')"
check "output name: title unchanged" "$title" "$(tm display -p -t q '#{pane_title}')"

# Valid text of the locale passes as it is.
run "$BIN 'Grüße.ctl'"
wait_for '^STATUS=' || exit 1
check "UTF-8 name as it is" " Failed to open CONTROL FILE Grüße.ctl" "$(screen | grep 'Failed to open')"

# Characters that show nothing or turn the text around are shown as '?',
# a byte each: a name cannot pass for another.
printf 'in\342\200\213.txt\nout.txt\n2,4\n' > zw.ctl
printf 'in.txt\nx\342\200\256txt.exe/\357\273\277o\342\201\246k\n2,4\n' > rlo.ctl
run "$BIN zw.ctl -s"
wait_for '^STATUS=' || exit 1
check "zero-width space in a name" " Failed to open INPUT FILE in???.txt" "$(screen | grep 'Failed to open')"
run "$BIN rlo.ctl -s"
wait_for '^STATUS=' || exit 1
check "direction marks in a name" " Failed to open OUTPUT FILE x???txt.exe/???o???k" "$(screen | grep 'Failed to open')"

# The program's own lines after an argument shown safely pass as written:
# their line ends end lines.
run "$BIN --\$'\\e[31m'x"
wait_for '^STATUS=' || exit 1
check "unknown option: shown safely" "Unknown option --?[31mx" "$(screen | grep 'Unknown option')"
check "unknown option: the hint a line" '"quarnel --help" shows the options.' "$(screen | grep 'shows the options')"
run "$BIN --code-page zz line.ctl"
wait_for '^STATUS=' || exit 1
check "code pages: a family a line" 1 "$(screen | grep -c '^  ISO  *8859-1, 8859-15$')"

# The refusal of a standard stream that is a file of the job, told on the
# terminal that the other one is.
printf 'in.txt\nout.txt\n2,4\n' > own.ctl
run "$BIN own.ctl >> own.ctl"
wait_for '^STATUS=' || exit 1
check "standard output the control file" "Control file and standard output can not be the same file." "$(screen | grep 'same file')"
run "$BIN own.ctl 2>> in.txt"
wait_for '^STATUS=' || exit 1
check "standard error the input" "Input file and standard error can not be the same file." "$(screen | grep 'same file')"

# A letter of two bytes is one key.
prompts() { history | grep -c '^Press any key to continue:'; }
run "$BIN"
wait_for 'Press any key' || exit 1
tm send-keys -t q 'é'
sleep 0.5
check "a UTF-8 letter ends one wait" 2 "$(prompts)"
tm send-keys -t q abcde
wait_for '^STATUS=' || exit 1
check "help done" "STATUS=0" "$(screen | grep '^STATUS=')"
check_terminal_restored "after the names"
finish
