#!/usr/bin/env bash
# Instructions a record on one thread, counted by callgrind (user space):
# each job runs on N and on 2N records, and the difference over N leaves
# the start-up out.
#
#   bench/instructions.sh [--records N] [--data DIR]
#
# The jobs are bench/threads.sh's plain and CSV runs and bench/mainframe.sh's
# copybook run, all with --jobs 1.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
records=100000 data=$root/bench/data/instructions
while [ $# -gt 0 ]; do
  case $1 in
    --records) records=$2; shift 2 ;;
    --data) data=$2; shift 2 ;;
    *) echo "unknown option: $1" >&2; exit 2 ;;
  esac
done
command -v valgrind >/dev/null || { echo "valgrind is needed" >&2; exit 1; }

. "$root/bench/lib.sh"
bench_build bench_gen bench_mfgen
G=$build/bench/bench_gen MG=$build/bench/bench_mfgen

mkdir -p "$data"
cd "$data"
cp "$root/examples/customers.cpy" customers.cpy
FIELDS=$'2,4,code\n10,1,kind\n20,10,name\n40,8,amount\n60,20,memo'
for n in "$records" $((records * 2)); do
  [ -f "t$n.txt" ] || "$G" records "t$n.txt" "$n" >/dev/null
  [ -f "m$n.ebc" ] || "$MG" "m$n.ebc" "$n" >/dev/null
  printf 't%s.txt\nout.txt\n%s\n' "$n" "$FIELDS" > "t$n.ctl"
  printf 'm%s.ebc\nout.txt\n' "$n" > "m$n.ctl"
done

# Instructions of one run: callgrind's total.
count() {
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "$Q" "$@" --jobs 1 -s 2>&1 >/dev/null |
    awk '/Collected :/ { print $NF }'
}
per_record() {  # name, bound, then the arguments with @ for the file's stem
  local name=$1 bound=$2
  shift 2
  local small big
  small=$(count "${@//@/$records}")
  big=$(count "${@//@/$((records * 2))}")
  verdict_width=40 verdict "$name" "$(( (big - small) / records ))" "<=" "$bound"
}

echo "== instructions a record, --jobs 1, $records records"
per_record "plain" 300 t@.ctl
per_record "--csv --trim --header" 600 t@.ctl --csv --trim --header
per_record "copybook --code-page 037 --csv --header" 1800 m@.ctl --copybook customers.cpy --code-page 037 --csv --header
