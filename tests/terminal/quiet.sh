# --quiet on a terminal: no title, no screen, no closing lines; the shell's
# prompt comes straight back. A refusal is still told there.
. "$(dirname "$0")/lib.sh" "$1"
cd "$WORK"
printf 'ABCDEFGHIJKLM\r\n%.0s' $(seq 1 2000) > in.txt
printf 'in.txt\nout.txt\n2,4\n10,1\n' > job.ctl
start_pane

run "$BIN job.ctl --quiet"
wait_for '^STATUS=' || exit 1
check "nothing before the status" "STATUS=0" "$(screen | grep -v '^\$' | grep -v '^ *$' | head -1)"
check "records written" 2000 "$(grep -c '^BCDEJ' out.txt)"
check_terminal_restored "quiet run"

run "$BIN job.ctl --quiet --input nothere.txt"
wait_for '^STATUS=' || exit 1
check "refusal told" " Failed to open INPUT FILE nothere.txt" "$(screen | grep 'Failed to open')"
check "closing lines after a refusal" 1 "$(screen | grep -c '^Questions or suggestions')"
check "refusal status" "STATUS=2" "$(screen | grep '^STATUS=')"
check_terminal_restored "quiet refusal"
finish
