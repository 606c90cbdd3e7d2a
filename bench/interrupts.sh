#!/usr/bin/env bash
# How long after Ctrl-C (SIGINT) the program has ended, in each way a call
# of it can block: seconds from the signal to the exit, and the status.
# Then the table of the interrupt tests: every input, output and moment.
#   bench/interrupts.sh [--runs R]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=5
[ "${1:-}" = --runs ] && runs=$2
build=$root/build-bench
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON >/dev/null
cmake --build "$build" -j "${JOBS:-8}" --target quarnel bench_latency e2e_tests >/dev/null
Q=$build/quarnel L=$build/bench/bench_latency
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null; rm -rf "$work"' EXIT
cd "$work"
mkfifo fifo
printf 'ABCDEFGHIJKLM\r\n' > in.txt
awk 'BEGIN { for (i = 0; i < 400000; i++) printf "ABCDEFGHIJKLM\r\n" }' > big.txt
: > sparse
truncate -s 4G sparse
printf 'fifo\nout.txt\n2,4\n' > input-fifo.ctl
printf 'in.txt\nfifo\n2,4\n' > output-fifo.ctl
printf 'big.txt\nfifo\n2,4\n10,1\n' > stuck.ctl
printf 'sparse\nout.txt\n1,3\n' > sparse.ctl
printf '/dev/zero\nout.txt\n1,3\n' > zero.ctl

measure() {  # name, then the quarnel arguments
  local name=$1 all=""
  shift
  for r in $(seq 1 "$runs"); do
    if [ "$name" = "a write to a FIFO whose reader reads nothing" ]; then
      exec 3<>fifo  # a reader that holds it open and takes nothing
    fi
    all="$all $("$L" -d 300 -- "$Q" "$@" | awk '{ print $1 }')"
    exec 3<&- 2>/dev/null || true
  done
  printf '%-48s %s\n' "$name" "$(tr ' ' '\n' <<< "$all" | grep . | sort -n | awk '{ v[NR] = $1 } END { printf "median %.4f s, max %.4f s", v[int((NR + 1) / 2)], v[NR] }')"
}

echo "== seconds from SIGINT to the exit, $runs runs each"
measure "open of a control FIFO without a writer" fifo -s
measure "open of an input FIFO without a writer" input-fifo.ctl -s
measure "open of an output FIFO without a reader" output-fifo.ctl -s
measure "a write to a FIFO whose reader reads nothing" stuck.ctl -s
measure "one line of 4 GB (sparse file)" sparse.ctl -s
measure "/dev/zero as the input" zero.ctl -s
measure "/dev/zero as the control file" /dev/zero -s

echo "== the table of the interrupt tests: input x output x moment, seconds from SIGINT to the exit, $runs runs each"
for r in $(seq 1 "$runs"); do
  QUARNEL_FIGURES=1 "$build/tests/e2e_tests" --gtest_filter='Interrupts.*' | grep '^input ' || true
done | awk '{ print substr($0, 1, 69) "|" $(NF - 1) }' | sort -t'|' -k1,1 -k2,2n |
  awk -F'|' '{ v[$1] = v[$1] " " $2; n[$1]++ }
    END { for (k in v) { split(substr(v[k], 2), a, " "); printf "%s median %.4f s, max %.4f s\n", k, a[int((n[k] + 1) / 2)], a[n[k]] } }' | sort
