# Terminal tests: the program in a tmux pane of 80x25, driven with
# send-keys and read back with capture-pane.
set -u
BIN=$(realpath "$1")
command -v tmux >/dev/null || { echo "tmux is not installed"; exit 77; }
WORK=$(mktemp -d /tmp/quarnel-term-XXXXXX)
PANES=0
SOCK=$WORK/tmux-0.sock
FAILS=0
tm() { tmux -S "$SOCK" "$@"; }
cleanup() { tm kill-server 2>/dev/null; rm -rf "$WORK"; }
trap cleanup EXIT

# A pane running an interactive shell, with extra environment settings.
start_pane() {
  tm kill-server 2>/dev/null
  # A server of its own for each pane: a dying one cannot take the next along.
  PANES=$((PANES + 1))
  SOCK=$WORK/tmux-$PANES.sock
  tm -u new-session -d -s q -x 80 -y 25 \
    "env -i PATH=/usr/bin:/bin HOME=$WORK TERM=xterm LANG=C.UTF-8 PS1='$ ' $* bash --norc --noprofile -i"
  wait_for '^\$' || exit 1
}

# Runs a command line in the pane on a clean screen; its status follows it.
run() {
  tm clear-history -t q
  tm send-keys -t q "printf '\\033[H\\033[2J\\033[3J'; $*; echo STATUS=\$?" Enter
}

screen() { tm capture-pane -p -t q; }
history() { tm capture-pane -p -t q -S -; }
row() { screen | sed -n "${1}p"; }
cursor_shown() { tm display -p -t q '#{cursor_flag}'; }

wait_for() {
  local i
  for i in $(seq 1 ${2:-300}); do
    screen | grep -qE -- "$1" && return 0
    sleep 0.05
  done
  echo "timed out waiting for: $1"
  screen
  return 1
}

check() {
  [ "$2" == "$3" ] && return 0
  echo "FAIL: $1"
  echo "  want: [$2]"
  echo "  got:  [$3]"
  FAILS=$((FAILS + 1))
  return 1
}

# After the program: echo and line editing on, the cursor shown, the
# colours the terminal's own.
check_terminal_restored() {
  tm send-keys -t q "clear; stty -a | grep -qE -- ' -(echo|icanon) ' && echo MODES=OFF || echo MODES=ON" Enter
  wait_for '^MODES=' || return
  check "$1: echo and line editing back on" "MODES=ON" "$(screen | grep '^MODES=' | tail -1)"
  check "$1: cursor shown" "1" "$(cursor_shown)"
  tm send-keys -t q "echo COLOURS" Enter
  wait_for '^COLOURS' || return
  check "$1: default colours" 0 "$(tm capture-pane -e -p -t q | grep '^COLOURS' | grep -c $'\e\\[')"
}

# The FIFO in.txt fed one record every 50 ms, $1 of them, by $FEEDER; with
# job.ctl a job over it.
slow_feed() {
  [ -p in.txt ] || mkfifo in.txt
  printf 'in.txt\nout.txt\n2,4\n10,1\n' > job.ctl
  ( for i in $(seq 1 "$1"); do printf 'ABCDEFGHIJKLM\r\n'; sleep 0.05; done > in.txt ) 2>/dev/null &
  FEEDER=$!
}
stop_feed() {
  kill $FEEDER 2>/dev/null
  wait $FEEDER 2>/dev/null
}

# A process of ours, found by the unique words of its command line.
pid_of() { pgrep -n -f -- "$1"; }

finish() {
  if [ "$FAILS" -eq 0 ]; then
    echo PASS
    exit 0
  fi
  echo "$FAILS failure(s)"
  exit 1
}
