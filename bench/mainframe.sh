#!/usr/bin/env bash
# The mainframe benchmark: EBCDIC records of 120 bytes with the ten fields
# of examples/customers.cpy, QUARNEL with the copybook against QUARNEL on
# the same file with ten untyped fields, a GnuCOBOL program with the same
# copybook, and a Unix pipeline of ten processes (xxd, cut, mawk, sed); and
# as many bytes of records of bench/odo.cpy (1 to 6 order lines, OCCURS
# DEPENDING ON) behind descriptor words, --rdw --occurs shift, on the
# threads and on one.
#
#   bench/mainframe.sh [--records N] [--runs R] [--big-gb G] [--data DIR] [--quick]
#
# Generates N records (default 5,000,000, 600 MB), checks that the
# pipeline writes the copybook run's bytes and GnuCOBOL a line a record,
# times the commands alternately R times (default 5; the peers at most 3)
# and prints the median, fastest and slowest run and the peak memory, and
# the ratios against the targets. Then G GB (default 10) of records come
# through a FIFO: the seconds to the first record out, the whole run's
# time and peak memory. GnuCOBOL (Debian gnucobol3) is installed when
# missing and the script runs as root; else its row is left out. Missing
# a target is reported, never an error; a wrong output is.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
records=5000000 runs=5 big_gb=10 data=$root/bench/data
while [ $# -gt 0 ]; do
  case $1 in
    --records) records=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --big-gb) big_gb=$2; shift 2 ;;
    --data) data=$2; shift 2 ;;
    --quick) records=200000 runs=1 big_gb=1; shift ;;
    *) echo "unknown option: $1" >&2; exit 2 ;;
  esac
done

. "$root/bench/lib.sh"
bench_build bench_mfgen bench_odogen
G=$build/bench/bench_mfgen OG=$build/bench/bench_odogen

if ! command -v cobc >/dev/null && [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null; then
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends gnucobol3 >/dev/null || true
fi
have_cobc=false
command -v cobc >/dev/null && have_cobc=true

mkdir -p "$data"
cd "$data"
[ -f mf.ebc ] && [ "$(stat -c %s mf.ebc)" = $((records * 120)) ] || "$G" mf.ebc "$records"
cp "$root/examples/customers.cpy" customers.cpy
odo_bytes=$((records * 120))
size=$( [ -f odo.rdw ] && stat -c %s odo.rdw || echo 0)
[ "$size" -ge "$odo_bytes" ] && [ "$size" -lt $((odo_bytes + 200)) ] || "$OG" odo.rdw "$odo_bytes"
cp "$root/bench/odo.cpy" odo.cpy
printf 'odo.rdw\nodo.csv\n' > odo.ctl

H=CUST-ID,CUST-NAME,BALANCE,AMOUNT,TXN-COUNT,CITY,RATE,OPENED,BRANCH,STATUS-CODE
printf 'mf.ebc\nmf-typed.csv\n' > typed.ctl
printf 'mf.ebc\nmf-typed.json\n' > json.ctl
# The same ten fields as bytes: where the copybook puts them.
printf 'mf.ebc\nmf-bytes.csv\n1,8\n9,30\n39,9\n48,6\n54,4\n58,20\n78,4\n82,8\n90,2\n92,2\n' > bytes.ctl
printf 'big.fifo\n-\n' > big.ctl
# The same records behind IBM's descriptor words, walked by one reader.
printf 'mf.rdw\nmf-rdw.csv\n' > rdw.ctl
[ -f mf.rdw ] && [ "$(stat -c %s mf.rdw)" = $((records * 124)) ] ||
  perl -e 'binmode STDIN; binmode STDOUT; $/ = \120; print "\x00\x7c\x00\x00", $_ while <STDIN>' < mf.ebc > mf.rdw
AWK=$root/bench/mainframe.awk
PIPELINE="cat mf.ebc | xxd -p -c 120 | cut -c 1-16,17-76,77-94,95-106,107-114,115-154,155-162,163-178,179-182,183-186 \
--output-delimiter=, | mawk -v kind=zoned -f $AWK | mawk -v kind=packed -f $AWK | mawk -v kind=binary -f $AWK \
| mawk -v kind=text -f $AWK | sed '1i $H' | sed 's/\$/\r/' > mf-pipe.csv"

if $have_cobc; then
  cobc -x -O2 -fsign=EBCDIC -I . -o mfcsv "$root/bench/mainframe.cob"
fi

echo "== checks"
"$Q" typed.ctl --copybook customers.cpy --code-page 037 --csv --header -s >/dev/null
sh -c "$PIPELINE"
cmp mf-typed.csv mf-pipe.csv
echo "the pipeline writes the copybook run's bytes"
"$Q" rdw.ctl --copybook customers.cpy --code-page 037 --csv --header --rdw -s >/dev/null
cmp mf-typed.csv mf-rdw.csv
echo "the run behind descriptor words writes the copybook run's bytes"
if $have_cobc; then
  ./mfcsv mf.ebc mf-cobol.csv
  [ "$(wc -l < mf-cobol.csv)" = $((records + 1)) ] || { echo "GnuCOBOL wrote $(wc -l < mf-cobol.csv) lines" >&2; exit 1; }
  echo "GnuCOBOL writes a line a record"
fi

"$Q" odo.ctl --copybook odo.cpy --code-page 037 --rdw --occurs shift --csv --header -s >/dev/null
[ "$(head -c 200 odo.csv | head -1 | cut -c 1-34)" = "ORDER-ID,CUST-NAME,LINE-COUNT,ITEM" ] || { echo "odo.csv has no header" >&2; exit 1; }
echo "the DEPENDING ON copybook runs"

ODO="copybook with DEPENDING ON, --rdw --occurs shift"
echo "== timing, $runs runs each, alternating"
for r in $(seq 1 "$runs"); do
  timed "copybook --code-page 037 --csv --header" -o /dev/null -- "$Q" typed.ctl --copybook customers.cpy --code-page 037 --csv --header -s
  timed "copybook ... --jobs 1" -o /dev/null -- "$Q" typed.ctl --copybook customers.cpy --code-page 037 --csv --header -s --jobs 1
  timed "--record 120 --csv, ten byte fields" -o /dev/null -- "$Q" bytes.ctl --record 120 --csv -s
  timed "copybook --rdw, the records behind words" -o /dev/null -- "$Q" rdw.ctl --copybook customers.cpy --code-page 037 --csv --header --rdw -s
  timed "copybook --code-page 037 --json" -o /dev/null -- "$Q" json.ctl --copybook customers.cpy --code-page 037 --json -s
  timed "$ODO" -o /dev/null -- "$Q" odo.ctl --copybook odo.cpy --code-page 037 --rdw --occurs shift --csv --header -s
  timed "$ODO, --jobs 1" -o /dev/null -- "$Q" odo.ctl --copybook odo.cpy --code-page 037 --rdw --occurs shift --csv --header -s --jobs 1
done
for r in $(seq 1 $(( runs < 3 ? runs : 3 ))); do
  $have_cobc && timed "GnuCOBOL" -- ./mfcsv mf.ebc mf-cobol.csv
  timed "pipeline of ten processes" -- sh -c "$PIPELINE"
done

echo "== $big_gb GB through a FIFO"
big=$((big_gb * 1000000000 / 120))
rm -f big.fifo
mkfifo big.fifo
( "$G" big.fifo "$big" ) &
start=$(date +%s.%N)
first=""
"$M" -r res.txt -- sh -c "'$Q' big.ctl --copybook customers.cpy --code-page 037 --csv -s 2>/dev/null | \
  { head -c 1 >/dev/null; date +%s.%N > first.txt; cat >/dev/null; }" >/dev/null 2>&1
wait
read -r big_wall big_mem _ < res.txt
first=$(awk -v s="$start" '{ printf "%.3f", $1 - s }' first.txt)
rm -f big.fifo

echo
printf '| command | median s | fastest-slowest | peak MiB |\n|---|---:|---:|---:|\n'
for name in "copybook --code-page 037 --csv --header" "copybook ... --jobs 1" "--record 120 --csv, ten byte fields" \
  "copybook --rdw, the records behind words" "copybook --code-page 037 --json" "$ODO" "$ODO, --jobs 1" \
  "GnuCOBOL" "pipeline of ten processes"; do
  [ -n "${WALL[$name]:-}" ] || continue
  printf '| %s | %s | %s-%s | %.1f |\n' "$name" "$(median "${WALL[$name]}")" "$(sorted "${WALL[$name]}" | head -1)" \
    "$(sorted "${WALL[$name]}" | tail -1)" "$(sorted "${MEM[$name]}" | tail -1 | awk '{ print $1 / 1024 }')"
done
printf '| %s GB through a FIFO, first record after %s s | %s | | %.1f |\n' "$big_gb" "$first" "$big_wall" \
  "$(awk -v m="$big_mem" 'BEGIN { print m / 1024 }')"

typed=$(median "${WALL["copybook --code-page 037 --csv --header"]}")
bytes=$(median "${WALL["--record 120 --csv, ten byte fields"]}")
quotient() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
echo
printf '| ratio of the medians | value | target |\n|---|---:|---:|\n'
printf '| copybook run / ten byte fields | %s | <= 1.5 |\n' "$(quotient "$typed" "$bytes")"
printf '| copybook --json / copybook --csv | %s | <= 1.3 |\n' \
  "$(quotient "$(median "${WALL["copybook --code-page 037 --json"]}")" "$typed")"
$have_cobc && printf '| GnuCOBOL / copybook run | %s | >= 40 |\n' "$(quotient "$(median "${WALL[GnuCOBOL]}")" "$typed")"
printf '| pipeline / copybook run | %s | >= 40 |\n' "$(quotient "$(median "${WALL["pipeline of ten processes"]}")" "$typed")"
printf '| --rdw run / copybook run | %s | <= 1.5 |\n' \
  "$(quotient "$(median "${WALL["copybook --rdw, the records behind words"]}")" "$typed")"
printf '| processor time of the copybook run / --jobs 1 | %s | <= 1.3 |\n' \
  "$(cpu_ratio "copybook --code-page 037 --csv --header" "copybook ... --jobs 1")"
printf '| peak MiB of the copybook run (8 threads) | %s | <= 64 |\n' \
  "$(sorted "${MEM["copybook --code-page 037 --csv --header"]}" | tail -1 | awk '{ printf "%.1f", $1 / 1024 }')"
printf '| peak MiB of the copybook run, --jobs 1 | %s | <= 16 |\n' \
  "$(sorted "${MEM["copybook ... --jobs 1"]}" | tail -1 | awk '{ printf "%.1f", $1 / 1024 }')"
printf '| seconds to the first record of %s GB | %s | <= 0.1 |\n' "$big_gb" "$first"
odo=$(median "${WALL[$ODO]}")
printf '| DEPENDING ON, --jobs 1 / default threads | %s | >= 2 |\n' "$(quotient "$(median "${WALL["$ODO, --jobs 1"]}")" "$odo")"
printf '| DEPENDING ON run / fixed-record copybook run | %s | <= 1.5 |\n' "$(quotient "$odo" "$typed")"
printf '| peak MiB of the DEPENDING ON run | %s | <= 16 |\n' \
  "$(sorted "${MEM[$ODO]}" | tail -1 | awk '{ printf "%.1f", $1 / 1024 }')"
