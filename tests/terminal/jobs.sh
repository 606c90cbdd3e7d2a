# The progress screen of a run on several threads is the screen of one: the
# bar at the position behind the last record (empty lines after it are not
# counted in), the count, the closing lines, the terminal put back.
. "$(dirname "$0")/lib.sh" "$1"
cd "$WORK"

# 5,000,000 bytes of records, then 150,000 empty lines: the last record
# ends at 97 % of the file, the bar has 49 blocks.
awk 'BEGIN { for (i = 0; i < 50000; i++) printf "R%07d%s\r\n", i, sprintf("%88s", "x") }' > in.txt
head -c 150000 /dev/zero | tr '\0' '\n' >> in.txt
printf 'in.txt\nout.txt\n2,4\n10,1\n' > job.ctl
start_pane

final_screen() {  # the frame's rows but the times, and the closing lines
  screen | sed -n '7,10p;15p;19,24p'
}
run "$BIN job.ctl --jobs 1"
wait_for '^STATUS=' || exit 1
one=$(final_screen)
check "one thread: the bar at 97 %" \
  "             ║█████████████████████████████████████████████████ ║" "$(row 9)"
for jobs in 2 4; do
  run "$BIN job.ctl --jobs $jobs"
  wait_for '^STATUS=' || exit 1
  check "--jobs $jobs: the screen of one thread" "$one" "$(final_screen)"
  check "--jobs $jobs: status" "STATUS=0" "$(screen | grep '^STATUS=')"
  check_terminal_restored "--jobs $jobs"
done
finish
