# The counts of a copybook run's empty and bad values, under the progress
# screen: on lines of their own below the frame.
. "$(dirname "$0")/lib.sh" "$1"
cd "$WORK"
start_pane

printf '       01 R.\n           05 N PIC 9(3).\n           05 T PIC X(2).\n' > r.cpy
printf 'in.bin\nout.txt\n' > job.ctl
printf '001AB   CDx2zEF' > in.bin
run "$BIN job.ctl --copybook r.cpy --bad-data empty"
wait_for '^STATUS=' || exit 1
check "the run goes on" "STATUS=0" "$(screen | grep '^STATUS=')"
check "the counts stand at the start of a line" 1 "$(screen | grep -c '^Field N: 1 empty, 1 bad$')"
check "the frame stays whole" 1 "$(screen | grep -c '╚═*╝$')"
check "the records, the bad and empty numbers empty" "1AB|CD|EF|" "$(tr '\r\n' '||' < out.txt | tr -s '|')"
finish
