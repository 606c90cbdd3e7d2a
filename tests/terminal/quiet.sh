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
# Bad values let through: their one line, and the terminal as it was.
printf '       01 R.\n           05 A PIC 9 COMP-3.\n' > r.cpy
printf '\037\257\257' > bad.bin
printf 'bad.bin\nbad.csv\n' > bad.ctl
run "$BIN bad.ctl --copybook r.cpy --bad-data empty --quiet"
wait_for '^STATUS=' || exit 1
check "one line of bad values" "2 bad values let through: A 2|STATUS=0" \
  "$(screen | grep -v '^\$' | grep -v '^ *$' | paste -sd'|')"
check_terminal_restored "quiet run with bad values"
finish
