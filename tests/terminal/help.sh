# The help pages in a terminal: six waits, keys without echo.
. "$(dirname "$0")/lib.sh" "$1"
cd "$WORK"
FIX=$(dirname "$(realpath "$0")")/../e2e/fixtures
prompts() { history | grep -c '^Press any key to continue:'; }
# Waits until n prompts have been shown, then a little more for any stray one.
wait_prompts() {
  local i
  for i in $(seq 1 200); do
    [ "$(prompts)" -ge "$1" ] && break
    sleep 0.05
  done
  sleep 0.3
}
start_pane

run "$BIN"
wait_for 'Press any key' || exit 1
sleep 0.2
check "first wait" 1 "$(prompts)"
step=1
for key in Enter Space Escape; do
  tm send-keys -t q "$key"
  step=$((step + 1))
  wait_prompts "$step"
  check "after $key" "$step" "$(prompts)"
done
tm send-keys -t q Up  # a key of two codes ends two waits
wait_prompts 6
check "a cursor key ends two waits" 6 "$(prompts)"
tm send-keys -t q x
wait_for '^STATUS=' || exit 1
# Every page as it stands, nothing echoed between them.
want=$(cat "$FIX/help-pages-1-3.txt" "$FIX/help-pages-4-5.txt" "$FIX/help-page-6.txt" | sed 's/ *$//')
got=$(history | sed -n '/^QUARNEL 2.0$/,$p' | sed '/^Questions or/,$d')
check "pages without echoed keys" "$(printf '%s\n' "$want" | sed '1d')" "$(printf '%s\n' "$got" | sed -e :a -e '/^\n*$/{$d;N;ba' -e '}')"
check "status 0" "STATUS=0" "$(screen | grep '^STATUS=')"
check_terminal_restored "after the pages"

# Six keys typed ahead pass all six pages at once.
run "$BIN"
wait_for 'Press any key' || exit 1
tm send-keys -t q abcdef
wait_for '^STATUS=' || exit 1
check "typed ahead" 6 "$(prompts)"
check "typed ahead: status" "STATUS=0" "$(screen | grep '^STATUS=')"

# Ctrl-C at a prompt.
run "$BIN"
wait_for 'Press any key' || exit 1
tm send-keys -t q C-c
wait_for '^STATUS=' || exit 1
check "interrupt message" 1 "$(screen | grep -c '^Control-Break pressed.  Program aborting ...$')"
check "closing after it" "Questions or suggestions regarding QUARNEL should be directed" \
  "$(screen | grep -A2 '^Control-Break' | sed -n 3p)"
check "interrupt status" "STATUS=1" "$(screen | grep '^STATUS=')"
check_terminal_restored "after the interrupt"

# -FILE shows the two control-file pages and waits twice.
run "$BIN -FILE"
wait_for 'Press any key' || exit 1
tm send-keys -t q a
wait_for 'length is 1' || exit 1
tm send-keys -t q b
wait_for '^STATUS=' || exit 1
check "-FILE: two waits" 2 "$(prompts)"
check "-FILE: status" "STATUS=0" "$(screen | grep '^STATUS=')"
finish
