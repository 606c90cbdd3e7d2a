# After every way out, the terminal is as it was: echo on, cursor shown,
# default colours.
. "$(dirname "$0")/lib.sh" "$1"
cd "$WORK"
printf 'ABCDEFGHIJKLM\r\n' > in.txt
printf 'in.txt\nout.txt\n2,4\n10,1\n' > job.ctl
printf 'in.txt\n/dev/full\n2,4\n' > full.ctl
printf 'in.txt\nout.txt\nzz\n' > bad.ctl
start_pane
for job in "missing.ctl:2" "bad.ctl:2" "full.ctl:1" "job.ctl -s:0" "job.ctl:0" "--help:0" "--version:0"; do
  args=${job%:*} status=${job##*:}
  run "$BIN $args"
  wait_for '^STATUS=' || { FAILS=$((FAILS + 1)); continue; }
  check "$args: status" "STATUS=$status" "$(screen | grep '^STATUS=')"
  check "$args: cursor shown" 1 "$(cursor_shown)"
  tm send-keys -t q "echo AFTER" Enter
  wait_for '^AFTER' || { FAILS=$((FAILS + 1)); continue; }
  check "$args: default colours after" 0 "$(tm capture-pane -e -p -t q | grep '^AFTER' | grep -c $'\e\\[')"
  check_terminal_restored "$args"
done
finish
