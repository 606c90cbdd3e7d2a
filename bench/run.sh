#!/usr/bin/env bash
# The benchmark: QUARNEL against the tools users would pick instead.
#
#   bench/run.sh [--records N] [--runs R] [--line-mb M] [--data DIR] [--quick]
#
# Generates the data (N records of 100 bytes with CR LF, default 5,000,000,
# about 510 MB; a tenth of it; one line of M MB), checks that every command
# writes the same bytes, then times them alternately R times (default 5) and
# prints the medians, the peak memory and the ratios against the targets;
# the screen run against the fast one in tmux gets three times as many runs.
# Missing a target is reported, never an error; a wrong output is.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
records=5000000 runs=5 line_mb=256 data=$root/bench/data
while [ $# -gt 0 ]; do
  case $1 in
    --records) records=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --line-mb) line_mb=$2; shift 2 ;;
    --data) data=$2; shift 2 ;;
    --quick) records=500000 runs=3 line_mb=32; shift ;;
    *) echo "unknown option: $1" >&2; exit 2 ;;
  esac
done
small=$((records / 10))

build=$root/build-bench
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" -j --target quarnel bench_gen bench_measure >/dev/null
Q=$build/quarnel M=$build/bench/bench_measure G=$build/bench/bench_gen

mkdir -p "$data"
cd "$data"
gen() {  # kind file n bytes
  [ -f "$2" ] && [ "$(stat -c %s "$2")" = "$4" ] && return
  "$G" "$1" "$2" "$3"
}
gen records in.txt "$records" $((records * 102))
gen records small.txt "$small" $((small * 102))
gen line line.txt $((line_mb * 1000 * 1000)) $((line_mb * 1000 * 1000 + 2))

FIELDS=$'2,4\n10,1\n20,10\n40,8\n60,20'
printf 'in.txt\nq.out\n%s\n' "$FIELDS" > plain.ctl
printf 'in.txt\nqd.out\n%s\n' "$FIELDS" > delim.ctl
printf 'small.txt\nqs.out\n%s\n' "$FIELDS" > small.ctl
printf 'line.txt\nql.out\n%s\n' "$FIELDS" > line.ctl

CUT=(cut -b 2-5,10,20-29,40-47,60-79 in.txt)
AWK_PLAIN='BEGIN { ORS = "\r\n" } { print substr($0,2,4) substr($0,10,1) substr($0,20,10) substr($0,40,8) substr($0,60,20) }'
AWK_DELIM='{ printf "\"%s\",\"%s\",\"%s\",\"%s\",\"%s\"\r\n", substr($0,2,4), substr($0,10,1), substr($0,20,10), substr($0,40,8), substr($0,60,20) }'
AWK_DELIM_A='{ printf "\"%s\",\"%s\",\"%s\",\"%s\",\"%s\",\r\n", substr($0,2,4), substr($0,10,1), substr($0,20,10), substr($0,40,8), substr($0,60,20) }'

echo "== checking that the outputs agree"
"$Q" plain.ctl -s >/dev/null
"${CUT[@]}" > cut.out
mawk "$AWK_PLAIN" in.txt > mawk.out
tr -d '\r' < q.out | cmp - cut.out && echo "quarnel -s = cut (line ends aside)"
cmp q.out mawk.out && echo "quarnel -s = mawk"
"$Q" delim.ctl -s -d >/dev/null
mawk "$AWK_DELIM" in.txt > mawkd.out
cmp qd.out mawkd.out && echo "quarnel -s -d = mawk printf"
"$Q" delim.ctl -s -d -a >/dev/null
mawk "$AWK_DELIM_A" in.txt > mawkd.out
cmp qd.out mawkd.out && echo "quarnel -s -d -a = mawk printf"
out_size=$(stat -c %s q.out)

declare -A WALL MEM
timed() {  # name, then the command for bench_measure
  local name=$1
  shift
  sync  # the last command's output must not be written back during this one
  "$M" -r res.txt "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }
  read -r w m < res.txt
  WALL[$name]="${WALL[$name]:-} $w"
  MEM[$name]="${MEM[$name]:-} $m"
}
median() { tr ' ' '\n' <<< "$1" | grep . | sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
peak() { tr ' ' '\n' <<< "$1" | grep . | sort -n | tail -1; }

echo "== timing, $runs runs each, alternating"
for r in $(seq 1 "$runs"); do
  timed "quarnel -s" -o /dev/null -- "$Q" plain.ctl -s
  timed "cut" -o cut.out -- "${CUT[@]}"
  timed "mawk" -o mawk.out -- mawk "$AWK_PLAIN" in.txt
  timed "quarnel -s -d" -o /dev/null -- "$Q" delim.ctl -s -d
  timed "mawk printf" -o mawkd.out -- mawk "$AWK_DELIM" in.txt
  timed "I/O floor" -- sh -c "cat in.txt > /dev/null; head -c $out_size in.txt > floor.out"
  timed "quarnel -s, 1/10 data" -o /dev/null -- "$Q" small.ctl -s
done
for r in $(seq 1 $(( runs < 3 ? runs : 3 ))); do
  timed "quarnel -s, ${line_mb} MB line" -o /dev/null -- "$Q" line.ctl -s
done

# A normal run on a real terminal of 80x25 against the fast run there.
if command -v tmux >/dev/null; then
  sock=$data/tmux.sock
  tmux -S "$sock" kill-server 2>/dev/null || true
  tmux -S "$sock" -u new-session -d -s b -x 80 -y 25 "env LANG=C.UTF-8 TERM=xterm bash --norc --noprofile"
  in_tmux() {  # name, quarnel arguments
    local name=$1
    shift
    sync
    tmux -S "$sock" send-keys -t b "clear; $M -r res.txt -- $Q $*; tmux -S $sock wait-for -S done" Enter
    tmux -S "$sock" wait-for done
    read -r w m < res.txt
    WALL[$name]="${WALL[$name]:-} $w"
    MEM[$name]="${MEM[$name]:-} $m"
  }
  # The two differ by little; more pairs steady the medians.
  for r in $(seq 1 $((runs * 3))); do
    in_tmux "tmux: quarnel -s" plain.ctl -s
    in_tmux "tmux: quarnel (screen)" plain.ctl
  done
  tmux -S "$sock" kill-server 2>/dev/null || true
fi

echo
echo "== $records records of 100 bytes ($(( records * 102 / 1000000 )) MB), $(nproc) cores; median wall time, peak memory"
printf '%-32s %10s %10s\n' command "seconds" "peak MiB"
for name in "quarnel -s" "cut" "mawk" "quarnel -s -d" "mawk printf" "I/O floor" "quarnel -s, 1/10 data" \
            "quarnel -s, ${line_mb} MB line" "tmux: quarnel -s" "tmux: quarnel (screen)"; do
  [ -n "${WALL[$name]:-}" ] || continue
  printf '%-32s %10.3f %10.1f\n' "$name" "$(median "${WALL[$name]}")" "$(awk "BEGIN { print $(peak "${MEM[$name]}") / 1024 }")"
done

ratio() { awk "BEGIN { printf \"%.2f\", $(median "${WALL[$1]}") / $(median "${WALL[$2]}") }"; }
verdict() {  # text, value, op, bound
  local ok
  ok=$(awk "BEGIN { print ($2 $3 $4) ? \"met\" : \"NOT met\" }")
  printf '%-48s %8s   target %s %s: %s\n' "$1" "$2" "$3" "$4" "$ok"
}
echo
echo "== targets"
verdict "cut / quarnel -s" "$(ratio "cut" "quarnel -s")" ">=" 5
verdict "mawk / quarnel -s" "$(ratio "mawk" "quarnel -s")" ">=" 5
verdict "mawk printf / quarnel -s -d" "$(ratio "mawk printf" "quarnel -s -d")" ">=" 5
verdict "quarnel -s / I/O floor" "$(ratio "quarnel -s" "I/O floor")" "<=" 1.5
if [ -n "${WALL[tmux: quarnel -s]:-}" ]; then
  verdict "tmux: screen run / -s run" "$(ratio "tmux: quarnel (screen)" "tmux: quarnel -s")" "<=" 1.15
fi
verdict "peak memory of quarnel -s (MiB)" "$(awk "BEGIN { printf \"%.1f\", $(peak "${MEM[quarnel -s]}") / 1024 }")" "<=" 16
line_ratio=$(awk "BEGIN { printf \"%.2f\", $(peak "${MEM[quarnel -s, ${line_mb} MB line]}") * 1024 / ($line_mb * 1000000) }")
verdict "peak memory / length of the ${line_mb} MB line" "$line_ratio" "<=" 3
verdict "full data / 1/10 data (time)" "$(ratio "quarnel -s" "quarnel -s, 1/10 data")" ">=" 9
verdict "full data / 1/10 data (time)" "$(ratio "quarnel -s" "quarnel -s, 1/10 data")" "<=" 11
