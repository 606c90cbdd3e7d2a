#!/usr/bin/env bash
# The benchmark: QUARNEL against the tools users would pick instead.
#
#   bench/run.sh [--records N] [--runs R] [--line-gb G] [--data DIR] [--quick]
#
# Generates the data (N records of 100 bytes with CR LF, default 5,000,000,
# about 510 MB, and a tenth of it), checks that every command writes the
# same bytes, then times them alternately R times (default 5) and prints for
# each the median, the fastest and the slowest run and the peak memory, and
# the ratios of the medians against the targets. The screen run against the
# fast one in tmux gets three times as many runs. A line of G GB (default
# 10) comes through a FIFO once, for the peak memory. csvkit's in2csv and
# pandas, where installed, run on the tenth. Missing a target is reported,
# never an error; a wrong output is.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
records=5000000 runs=5 line_gb=10 data=$root/bench/data
while [ $# -gt 0 ]; do
  case $1 in
    --records) records=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --line-gb) line_gb=$2; shift 2 ;;
    --data) data=$2; shift 2 ;;
    --quick) records=500000 runs=3 line_gb=1; shift ;;
    *) echo "unknown option: $1" >&2; exit 2 ;;
  esac
done
small=$((records / 10))

. "$root/bench/lib.sh"
bench_build bench_gen
G=$build/bench/bench_gen
PY=/usr/bin/python3

mkdir -p "$data"
cd "$data"
gen() {  # kind file n bytes
  [ -f "$2" ] && [ "$(stat -c %s "$2")" = "$4" ] && return
  "$G" "$1" "$2" "$3"
}
gen records in.txt "$records" $((records * 102))
gen records small.txt "$small" $((small * 102))

FIELDS=$'2,4\n10,1\n20,10\n40,8\n60,20'
NAMED=$'2,4,code\n10,1,kind\n20,10,name\n40,8,amount\n60,20,memo'
printf 'in.txt\nq.out\n%s\n' "$FIELDS" > plain.ctl
printf 'in.txt\nqd.out\n%s\n' "$FIELDS" > delim.ctl
printf 'in.txt\nqc.out\n%s\n' "$NAMED" > csv.ctl
printf 'small.txt\nqs.out\n%s\n' "$FIELDS" > small.ctl
printf 'small.txt\nqsc.out\n%s\n' "$NAMED" > smallcsv.ctl
printf -- '-\n-\n%s\n' "$FIELDS" > filter.ctl
# The records with their line ends as bytes of fixed-length records.
printf 'in.txt\nqr.out\n%s\n' "$FIELDS" > record.ctl
printf 'line.fifo\nql.out\n1,3\n' > line.ctl

CUT=(cut -b 2-5,10,20-29,40-47,60-79 in.txt)
AWK_PLAIN='BEGIN { ORS = "\r\n" } { print substr($0,2,4) substr($0,10,1) substr($0,20,10) substr($0,40,8) substr($0,60,20) }'
AWK_DELIM='{ printf "\"%s\",\"%s\",\"%s\",\"%s\",\"%s\"\r\n", substr($0,2,4), substr($0,10,1), substr($0,20,10), substr($0,40,8), substr($0,60,20) }'
AWK_DELIM_A='{ printf "\"%s\",\"%s\",\"%s\",\"%s\",\"%s\",\r\n", substr($0,2,4), substr($0,10,1), substr($0,20,10), substr($0,40,8), substr($0,60,20) }'
# in2csv reads starts as 0-based unless the first is 1: a first column of
# nothing makes them 1-based.
printf 'column,start,length\n_,1,0\ncode,2,4\nkind,10,1\nname,20,10\namount,40,8\nmemo,60,20\n' > schema.csv
PANDAS='import sys, pandas as pd
layout = [(2, 4), (10, 1), (20, 10), (40, 8), (60, 20)]
df = pd.read_fwf(sys.argv[1], colspecs=[(s - 1, s - 1 + l) for s, l in layout], header=None,
                 names=["code", "kind", "name", "amount", "memo"], dtype=str, keep_default_na=False,
                 na_filter=False, skip_blank_lines=False, delimiter=" \t")
df.to_csv(sys.stdout, index=False, lineterminator="\r\n")'
have_in2csv=false have_pandas=false
command -v in2csv >/dev/null && have_in2csv=true
[ -x $PY ] && $PY -c 'import pandas' 2>/dev/null && have_pandas=true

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
"$Q" filter.ctl -s < in.txt > qf.out 2>/dev/null
cmp q.out qf.out && echo "quarnel -s, standard input to standard output = quarnel -s"
"$Q" record.ctl -s --record 102 >/dev/null
cmp q.out qr.out && echo "quarnel -s --record 102 = quarnel -s"
"$Q" smallcsv.ctl -s --csv --trim --header >/dev/null
if $have_pandas; then
  $PY -c "$PANDAS" small.txt > pandas.out
  cmp qsc.out pandas.out && echo "quarnel --csv --trim --header = pandas read_fwf, to_csv"
fi
if $have_in2csv; then
  in2csv -f fixed -s schema.csv small.txt | sed 's/^[^,]*,//' > in2csv.out
  tr -d '\r' < qsc.out | cmp - in2csv.out && echo "quarnel --csv --trim --header = in2csv (line ends aside)"
fi
out_size=$(stat -c %s q.out)

echo "== timing, $runs runs each, alternating"
for r in $(seq 1 "$runs"); do
  timed "quarnel -s" -o /dev/null -- "$Q" plain.ctl -s
  timed "cut" -o cut.out -- "${CUT[@]}"
  timed "mawk" -o mawk.out -- mawk "$AWK_PLAIN" in.txt
  timed "quarnel -s -d" -o /dev/null -- "$Q" delim.ctl -s -d
  timed "mawk printf" -o mawkd.out -- mawk "$AWK_DELIM" in.txt
  timed "quarnel -s --csv --trim --header" -o /dev/null -- "$Q" csv.ctl -s --csv --trim --header
  timed "cat | quarnel - to -" -- sh -c "cat in.txt | '$Q' filter.ctl -s > qf.out 2>/dev/null"
  timed "quarnel -s --record 102" -o /dev/null -- "$Q" record.ctl -s --record 102
  timed "I/O floor" -- sh -c "cat in.txt > /dev/null; head -c $out_size in.txt > floor.out"
  timed "pipe floor: cat | cat" -- sh -c "cat in.txt | cat > /dev/null"
  timed "quarnel -s, 1/10 data" -o /dev/null -- "$Q" small.ctl -s
  timed "quarnel --csv --trim --header, 1/10" -o /dev/null -- "$Q" smallcsv.ctl -s --csv --trim --header
done
# The peers that take seconds where QUARNEL takes milliseconds: fewer runs.
for r in $(seq 1 $(( runs < 3 ? runs : 3 ))); do
  $have_in2csv && timed "in2csv, 1/10 data" -o /dev/null -- in2csv -f fixed -s schema.csv small.txt
  $have_pandas && timed "pandas, 1/10 data" -o /dev/null -- $PY -c "$PANDAS" small.txt
done
rm -f line.fifo
mkfifo line.fifo
( head -c $((line_gb * 1024 * 1024 * 1024)) /dev/zero; printf 'x\r\n' ) > line.fifo &
timed "quarnel -s, one ${line_gb} GB line" -o /dev/null -- "$Q" line.ctl -s
wait
rm -f line.fifo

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
    read -r w m _ < res.txt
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
echo "== $records records of 100 bytes ($(( records * 102 / 1000000 )) MB), $(nproc) cores; wall seconds, peak memory"
printf '%-40s %8s %8s %8s %9s\n' command median fastest slowest "peak MiB"
for name in "quarnel -s" "cut" "mawk" "quarnel -s -d" "mawk printf" "quarnel -s --csv --trim --header" \
            "cat | quarnel - to -" "quarnel -s --record 102" "I/O floor" "pipe floor: cat | cat" "quarnel -s, 1/10 data" \
            "quarnel --csv --trim --header, 1/10" "in2csv, 1/10 data" "pandas, 1/10 data" \
            "quarnel -s, one ${line_gb} GB line" "tmux: quarnel -s" "tmux: quarnel (screen)"; do
  [ -n "${WALL[$name]:-}" ] || continue
  printf '%-40s %8.3f %8.3f %8.3f %9.1f\n' "$name" "$(median "${WALL[$name]}")" "$(fastest "${WALL[$name]}")" \
    "$(slowest "${WALL[$name]}")" "$(awk "BEGIN { print $(peak "${MEM[$name]}") / 1024 }")"
done

verdict_width=48
echo
echo "== targets (ratios of the medians)"
verdict "cut / quarnel -s" "$(ratio "cut" "quarnel -s")" ">=" 5
verdict "mawk / quarnel -s" "$(ratio "mawk" "quarnel -s")" ">=" 5
verdict "mawk printf / quarnel -s -d" "$(ratio "mawk printf" "quarnel -s -d")" ">=" 5
verdict "quarnel -s / I/O floor" "$(ratio "quarnel -s" "I/O floor")" "<=" 1.5
verdict "--csv --trim --header / -d" "$(ratio "quarnel -s --csv --trim --header" "quarnel -s -d")" "<=" 1.3
if $have_in2csv; then
  verdict "in2csv / quarnel --csv, 1/10 data" "$(ratio "in2csv, 1/10 data" "quarnel --csv --trim --header, 1/10")" ">=" 30
fi
if $have_pandas; then
  verdict "pandas / quarnel --csv, 1/10 data" "$(ratio "pandas, 1/10 data" "quarnel --csv --trim --header, 1/10")" ">=" 30
fi
verdict "peak MiB: --csv --trim --header / -s" "$(awk "BEGIN { printf \"%.2f\", $(mib "quarnel -s --csv --trim --header") / $(mib "quarnel -s") }")" "<=" 1.1
verdict "cat | quarnel - to - / quarnel -s" "$(ratio "cat | quarnel - to -" "quarnel -s")" "<=" 1.1
verdict "--record 102 / quarnel -s" "$(ratio "quarnel -s --record 102" "quarnel -s")" "<=" 1.1
if [ -n "${WALL[tmux: quarnel -s]:-}" ]; then
  verdict "tmux: screen run / -s run" "$(ratio "tmux: quarnel (screen)" "tmux: quarnel -s")" "<=" 1.15
fi
# Up to 8 threads take a file this large by default (bench/threads.sh
# weighs them against one).
verdict "peak memory of quarnel -s (MiB), threads" "$(mib "quarnel -s")" "<=" 64
verdict "peak memory on a ${line_gb} GB line (MiB)" "$(mib "quarnel -s, one ${line_gb} GB line")" "<=" 16
verdict "full data / 1/10 data (time)" "$(ratio "quarnel -s" "quarnel -s, 1/10 data")" ">=" 9
verdict "full data / 1/10 data (time)" "$(ratio "quarnel -s" "quarnel -s, 1/10 data")" "<=" 11
