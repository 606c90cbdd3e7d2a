#!/usr/bin/env bash
# All cores on one file: the default run (up to 8 threads) against --jobs 1,
# against the one-process floor (the output existing and new), to /dev/null,
# on two cores, with processor times, and DuckDB on the same CSV job with
# its threads and with one.
#
#   bench/threads.sh [--records N] [--runs R] [--data DIR] [--quick] [--no-duckdb]
#
# Generates N records of 100 bytes with CR LF (default 5,000,000, 510 MB;
# the data of bench/run.sh), checks that every run writes the bytes of
# --jobs 1 (and DuckDB the same CSV, line ends aside), then times every
# command alternately R times (default 5, a sync before each) and prints
# the median, the fastest and the slowest run, the peak memory, and the
# ratios of the medians against the targets. Missing a target is reported,
# never an error; a wrong output is. DuckDB (the npm package
# @duckdb/node-api) is installed under the data folder; where it cannot be,
# its rows are skipped with a note.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
records=5000000 runs=5 data=$root/bench/data duckdb=true
while [ $# -gt 0 ]; do
  case $1 in
    --records) records=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --data) data=$2; shift 2 ;;
    --quick) records=500000 runs=3; shift ;;
    --no-duckdb) duckdb=false; shift ;;
    *) echo "unknown option: $1" >&2; exit 2 ;;
  esac
done

. "$root/bench/lib.sh"
bench_build bench_gen
G=$build/bench/bench_gen

mkdir -p "$data"
cd "$data"
in=threads-$records.txt
[ -f "$in" ] && [ "$(stat -c %s "$in")" = $((records * 102)) ] || "$G" records "$in" "$records"

FIELDS=$'2,4,code\n10,1,kind\n20,10,name\n40,8,amount\n60,20,memo'
printf '%s\ntp.out\n%s\n' "$in" "$FIELDS" > tp.ctl
printf '%s\ntc.out\n%s\n' "$in" "$FIELDS" > tc.ctl
printf '%s\n/dev/null\n%s\n' "$in" "$FIELDS" > tn.ctl
printf '%s\nnew.out\n%s\n' "$in" "$FIELDS" > new.ctl
cores=$(nproc)

echo "== checking that the outputs agree"
"$Q" tp.ctl -s --jobs 1 >/dev/null && cp tp.out tp.one
"$Q" tp.ctl -s >/dev/null && cmp tp.out tp.one && echo "quarnel -s = quarnel -s --jobs 1"
taskset -c 0,1 "$Q" tp.ctl -s >/dev/null && cmp tp.out tp.one && echo "taskset -c 0,1 quarnel -s = quarnel -s --jobs 1"
"$Q" tc.ctl -s --csv --trim --header --jobs 1 >/dev/null && cp tc.out tc.one
"$Q" tc.ctl -s --csv --trim --header >/dev/null && cmp tc.out tc.one &&
  echo "quarnel -s --csv --trim --header = the same with --jobs 1"
out_size=$(stat -c %s tp.one)

# DuckDB: each line as one column, the fields cut by substr and trimmed as
# --trim trims, written as CSV with a header.
have_duckdb=false
if $duckdb; then
  if [ ! -d duckdb/node_modules/@duckdb/node-api ]; then
    mkdir -p duckdb
    (cd duckdb && npm install --silent --no-audit --no-fund @duckdb/node-api >/dev/null 2>&1) || true
  fi
  cat > duckdb/job.mjs <<'EOF'
import { DuckDBInstance } from '@duckdb/node-api';
const [input, output, threads] = process.argv.slice(2);
const db = await DuckDBInstance.create(':memory:', threads ? { threads } : {});
const c = await db.connect();
const f = (s, l) => `trim(substr(line, ${s}, ${l}), E' \\t')`;
await c.run(`COPY (SELECT ${f(2, 4)} AS code, ${f(10, 1)} AS kind, ${f(20, 10)} AS name,
  ${f(40, 8)} AS amount, ${f(60, 20)} AS memo
  FROM read_csv('${input}', columns = {'line': 'VARCHAR'}, delim = E'\\x01', quote = '',
                escape = '', header = false, auto_detect = false))
  TO '${output}' (FORMAT csv, HEADER)`);
EOF
  if node duckdb/job.mjs "$in" duck.csv 2>/dev/null; then
    if tr -d '\r' < tc.one | cmp -s - duck.csv; then
      have_duckdb=true
      echo "DuckDB = quarnel --csv --trim --header (line ends aside)"
    else
      echo "note: DuckDB's CSV differs from QUARNEL's; its rows are left out"
    fi
  else
    echo "note: DuckDB (npm @duckdb/node-api) could not be installed or run; its rows are left out"
  fi
fi

echo "== timing, $runs runs each, alternating"
for r in $(seq 1 "$runs"); do
  timed "quarnel -s" -o /dev/null -- "$Q" tp.ctl -s
  timed "quarnel -s --jobs 1" -o /dev/null -- "$Q" tp.ctl -s --jobs 1
  timed "quarnel -s --csv --trim --header" -o /dev/null -- "$Q" tc.ctl -s --csv --trim --header
  timed "... --csv --trim --header --jobs 1" -o /dev/null -- "$Q" tc.ctl -s --csv --trim --header --jobs 1
  timed "one-process floor" -- sh -c "dd if=$in of=/dev/null bs=1M 2>/dev/null; dd if=$in of=floor.out bs=1M iflag=count_bytes count=$out_size 2>/dev/null"
  # A new output each time: the file removed first, in both.
  timed "quarnel -s, new output" -o /dev/null -- sh -c "rm -f new.out; '$Q' new.ctl -s"
  timed "one-process floor, new output" -- sh -c "rm -f floor.new; dd if=$in of=/dev/null bs=1M 2>/dev/null; dd if=$in of=floor.new bs=1M iflag=count_bytes count=$out_size 2>/dev/null"
  timed "quarnel -s to /dev/null" -o /dev/null -- "$Q" tn.ctl -s
  timed "quarnel -s --jobs 1 to /dev/null" -o /dev/null -- "$Q" tn.ctl -s --jobs 1
  timed "taskset -c 0,1 quarnel -s" -o /dev/null -- taskset -c 0,1 "$Q" tp.ctl -s
  timed "taskset -c 0,1 quarnel -s --jobs 1" -o /dev/null -- taskset -c 0,1 "$Q" tp.ctl -s --jobs 1
  if $have_duckdb; then
    timed "DuckDB CSV, its threads" -- node duckdb/job.mjs "$in" duck.csv
    timed "DuckDB CSV, one thread" -- node duckdb/job.mjs "$in" duck.csv 1
  fi
done

echo
echo "== $records records of 100 bytes ($(( records * 102 / 1000000 )) MB), $cores cores; wall seconds, peak memory"
printf '%-40s %8s %8s %8s %9s %8s\n' command median fastest slowest "peak MiB" "cpu s"
for name in "quarnel -s" "quarnel -s --jobs 1" "quarnel -s --csv --trim --header" "... --csv --trim --header --jobs 1" \
            "one-process floor" "quarnel -s, new output" "one-process floor, new output" "quarnel -s to /dev/null" "quarnel -s --jobs 1 to /dev/null" \
            "taskset -c 0,1 quarnel -s" "taskset -c 0,1 quarnel -s --jobs 1" \
            "DuckDB CSV, its threads" "DuckDB CSV, one thread"; do
  [ -n "${WALL[$name]:-}" ] || continue
  printf '%-40s %8.3f %8.3f %8.3f %9.1f %8.3f\n' "$name" "$(median "${WALL[$name]}")" "$(fastest "${WALL[$name]}")" \
    "$(slowest "${WALL[$name]}")" "$(awk "BEGIN { print $(peak "${MEM[$name]}") / 1024 }")" "$(median "${CPU[$name]}")"
done

echo
echo "== targets (ratios of the medians)"
verdict "-s: --jobs 1 / default" "$(ratio "quarnel -s --jobs 1" "quarnel -s")" ">=" 2.5
verdict "--csv --trim --header: --jobs 1 / default" "$(ratio "... --csv --trim --header --jobs 1" "quarnel -s --csv --trim --header")" ">=" 2
verdict "default / one-process floor" "$(ratio "quarnel -s" "one-process floor")" "<=" 0.75
verdict "new output: default / floor" "$(ratio "quarnel -s, new output" "one-process floor, new output")" "<=" 0.9
verdict "processor time: default / --jobs 1" "$(cpu_ratio "quarnel -s" "quarnel -s --jobs 1")" "<=" 1.3
verdict "processor time, CSV: default / --jobs 1" "$(cpu_ratio "quarnel -s --csv --trim --header" "... --csv --trim --header --jobs 1")" "<=" 1.3
verdict "to /dev/null: --jobs 1 / default" "$(ratio "quarnel -s --jobs 1 to /dev/null" "quarnel -s to /dev/null")" ">=" 3
verdict "two cores: default / --jobs 1" "$(ratio "taskset -c 0,1 quarnel -s" "taskset -c 0,1 quarnel -s --jobs 1")" "<=" 0.9
verdict "peak memory of the default run (MiB)" "$(mib "quarnel -s")" "<=" 64
verdict "peak memory of --jobs 1 (MiB)" "$(mib "quarnel -s --jobs 1")" "<=" 16
if $have_duckdb; then
  echo "== DuckDB as a peer on the CSV job (no target)"
  printf '%-52s %8s\n' "DuckDB (its threads) / quarnel --csv --trim --header" \
    "$(ratio "DuckDB CSV, its threads" "quarnel -s --csv --trim --header")"
  printf '%-52s %8s\n' "DuckDB (one thread) / the same with --jobs 1" \
    "$(ratio "DuckDB CSV, one thread" "... --csv --trim --header --jobs 1")"
fi
