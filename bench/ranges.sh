#!/usr/bin/env bash
# Ranges: one file cut into 4 ranges run as 4 processes at once, and the
# Dask example on 4 local workers, against one whole run.
#
#   bench/ranges.sh [--records N] [--runs R] [--data DIR]
#
# On the benchmark's file (N records of 100 bytes with CR LF, default
# 5,000,000, about 510 MB; bench/run.sh makes the same one) it checks first
# that the ranges joined and the Dask output are the whole run's bytes, then
# times alternately, R times (default 5), with a sync before each: the whole
# run; the 4 ranges at once, their parts left; the same joined into one
# file; the Dask example with its own LocalCluster (start, tasks, join); and
# the Dask example on a cluster already up; and the whole run and the 4
# ranges on one thread each (--jobs 1), for a run on a large file takes
# several threads by itself. It prints the median, the fastest and the
# slowest of each, the speed-ups of the 4 ranges (target >= 2) and what
# Dask adds to the 4 processes. Dask's runs are left out
# where python3-distributed is not installed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
records=5000000 runs=5 data=$root/bench/data
while [ $# -gt 0 ]; do
  case $1 in
    --records) records=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --data) data=$2; shift 2 ;;
    *) echo "unknown option: $1" >&2; exit 2 ;;
  esac
done

. "$root/bench/lib.sh"
bench_build bench_gen
G=$build/bench/bench_gen
PY=/usr/bin/python3 DASK=$root/examples/dask/quarnel_dask.py

mkdir -p "$data"
cd "$data"
size=$((records * 102))
[ -f in.txt ] && [ "$(stat -c %s in.txt)" = "$size" ] || "$G" records in.txt "$records"
FIELDS=$'2,4\n10,1\n20,10\n40,8\n60,20'
printf 'in.txt\nwhole.out\n%s\n' "$FIELDS" > whole.ctl
printf 'in.txt\njoined.out\n%s\n' "$FIELDS" > joined.ctl
# Four ranges of a quarter each, every one with its own output.
chunk=$(( (size + 3) / 4 ))
cuts=(0 $chunk $((2 * chunk)) $((3 * chunk)))
for i in 0 1 2 3; do printf 'in.txt\npart%d.out\n%s\n' $i "$FIELDS" > part$i.ctl; done
range() { [ "$1" -lt 3 ] && echo "${cuts[$1]}-${cuts[$(($1 + 1))]}" || echo "${cuts[$1]}-"; }
# The four at once, each one's status looked at.
{
  echo 'pids=()'
  for i in 0 1 2 3; do echo "'$Q' part$i.ctl -s --range $(range $i) \"\$@\" >/dev/null & pids+=(\$!)"; done
  echo 'for p in "${pids[@]}"; do wait "$p" || exit 1; done'
} > four.sh
FOUR="bash four.sh"
have_dask=false
[ -x $PY ] && $PY -c 'import distributed' 2>/dev/null && have_dask=true

echo "== checking that the outputs agree"
"$Q" whole.ctl -s >/dev/null
for i in 0 1 2 3; do "$Q" part$i.ctl -s --range "$(range $i)" >/dev/null; done
cat part0.out part1.out part2.out part3.out | cmp - whole.out && echo "4 ranges joined = the whole run"
cluster_pid=""
if $have_dask; then
  "$PY" "$DASK" --quarnel "$Q" --workers 4 --chunk "$chunk" joined.ctl 2>/dev/null
  cmp joined.out whole.out && echo "Dask on 4 workers = the whole run"
  # A cluster that stays up, for the tasks' own cost.
  rm -f cluster.addr
  "$PY" -c 'import signal, sys
from distributed import LocalCluster
c = LocalCluster(n_workers=4, threads_per_worker=1, dashboard_address=None)
open(sys.argv[1], "w").write(c.scheduler_address)
signal.pause()' cluster.addr 2>/dev/null &
  cluster_pid=$!
  trap '[ -n "$cluster_pid" ] && kill "$cluster_pid" 2>/dev/null; true' EXIT
  for _ in $(seq 600); do [ -s cluster.addr ] && break; sleep 0.1; done
  address=$(cat cluster.addr)
fi

echo "== timing, $runs runs each, alternating"
for r in $(seq 1 "$runs"); do
  timed "whole run" -- "$Q" whole.ctl -s
  timed "4 ranges at once, parts left" -- bash -c "$FOUR"
  timed "whole run, one thread" -- "$Q" whole.ctl -s --jobs 1
  timed "4 ranges at once, one thread each" -- bash -c "$FOUR --jobs 1"
  timed "4 ranges at once, joined" -- bash -c "$FOUR; cat part0.out part1.out part2.out part3.out > joined.out"
  if $have_dask; then
    timed "Dask, own LocalCluster, joined" -- "$PY" "$DASK" --quarnel "$Q" --workers 4 --chunk "$chunk" joined.ctl
    timed "Dask, cluster up, parts left" -- "$PY" "$DASK" --quarnel "$Q" --scheduler "$address" --chunk "$chunk" \
      --parts dparts joined.ctl
    timed "Dask, cluster up, joined" -- "$PY" "$DASK" --quarnel "$Q" --scheduler "$address" --chunk "$chunk" joined.ctl
  fi
done

echo
echo "== $records records of 100 bytes ($((size / 1000000)) MB), $(nproc) cores; wall seconds"
printf '%-36s %8s %8s %8s\n' command median fastest slowest
for name in "whole run" "4 ranges at once, parts left" "whole run, one thread" "4 ranges at once, one thread each" \
            "4 ranges at once, joined" "Dask, own LocalCluster, joined" \
            "Dask, cluster up, parts left" "Dask, cluster up, joined"; do
  [ -n "${WALL[$name]:-}" ] || continue
  printf '%-36s %8.3f %8.3f %8.3f\n' "$name" "$(median "${WALL[$name]}")" "$(sorted "${WALL[$name]}" | head -1)" \
    "$(sorted "${WALL[$name]}" | tail -1)"
done
echo
m() { median "${WALL[$1]}"; }
speedup() {  # text, whole, ranges
  awk "BEGIN { v = $(m "$2") / $(m "$3");
    printf \"%-48s %8.2f   target >= 2: %s\n\", \"$1\", v, (v >= 2 ? \"met\" : \"NOT met\") }"
}
# A whole run of a large file takes several threads by itself (--jobs).
speedup "whole run / 4 ranges, one thread each" "whole run, one thread" "4 ranges at once, one thread each"
speedup "whole run / 4 ranges, threads as chosen" "whole run" "4 ranges at once, parts left"
if $have_dask; then
  awk "BEGIN { printf \"%-48s %8.2f s\n\", \"Dask overhead, cluster up, parts left\", \
    $(m "Dask, cluster up, parts left") - $(m "4 ranges at once, parts left");
    printf \"%-48s %8.2f s\n\", \"Dask overhead, own LocalCluster, joined\", \
    $(m "Dask, own LocalCluster, joined") - $(m "4 ranges at once, joined") }"
fi
