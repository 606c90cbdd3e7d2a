#!/usr/bin/env bash
# --chars against bytes: on ASCII records, where --chars finds every
# record ASCII and builds it from the table as it is, and on UTF-8 records
# of letters of one to four bytes, where every record's fields are found
# in its characters first; on one thread and on the threads a run takes.
#
#   bench/chars.sh [--records N] [--runs R] [--data DIR] [--quick]
#
# Generates N records of 100 characters with CR LF (default 2,000,000),
# ASCII and UTF-8, checks that --chars writes the bytes of a byte run on
# the ASCII ones and what in2csv writes on the UTF-8 ones (on a tenth,
# where it is installed), then times every command alternately R times
# (default 5) and prints the median, the fastest and the slowest run, the
# peak memory, and the ratios of the medians. Nothing here is a target.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
records=2000000 runs=5 data=$root/bench/data
while [ $# -gt 0 ]; do
  case $1 in
    --records) records=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --data) data=$2; shift 2 ;;
    --quick) records=200000 runs=3; shift ;;
    *) echo "unknown option: $1" >&2; exit 2 ;;
  esac
done

. "$root/bench/lib.sh"
bench_build
PY=/usr/bin/python3

mkdir -p "$data"
cd "$data"
# Words of a ledger in several scripts, cut and padded to 100 characters.
GEN='import random, sys
n, ascii = int(sys.argv[1]), sys.argv[2] == "ascii"
words = ["Smith", "plain", "text", "Acme", "ledger", "2024-01-31", "12345.67"]
if not ascii:
    words += ["Jürgen", "Groß", "München", "東京都", "Café", "naïve", "€100", "Ελλάδα", "😀"]
rnd = random.Random(3629)
out = sys.stdout
for i in range(n):
    line = "%06d " % i + " ".join(rnd.choice(words) for _ in range(24))
    out.write(line[:100].ljust(100) + "\r\n")'
for kind in ascii utf8; do
  f=chars-$kind-$records.txt
  [ -f "$f" ] || $PY -c "$GEN" "$records" $kind > "$f"
done
FIELDS=$'1,6,id\n8,20,first\n30,15,second\n50,30,third\n90,11,last'
for kind in ascii utf8; do
  printf 'chars-%s-%s.txt\n/dev/null\n%s\n' "$kind" "$records" "$FIELDS" > chars-$kind.ctl
  printf 'chars-%s-%s.txt\n-\n%s\n' "$kind" "$records" "$FIELDS" > chars-$kind-out.ctl
done

echo "== checking the outputs"
"$Q" chars-ascii-out.ctl --quiet --csv --trim --header > bytes.out
"$Q" chars-ascii-out.ctl --quiet --csv --trim --header --chars > chars.out
cmp bytes.out chars.out && echo "ASCII: --chars = bytes"
if command -v in2csv >/dev/null; then
  small=$((records / 10))
  head -n "$small" "chars-utf8-$records.txt" > chars-small.txt
  printf 'column,start,length\nid,0,6\nfirst,7,20\nsecond,29,15\nthird,49,30\nlast,89,11\n' > chars-schema.csv
  "$Q" --schema chars-schema.csv --input chars-small.txt --output - --quiet --csv --trim --header --chars --lf > chars.out
  in2csv -f fixed -s chars-schema.csv --no-inference chars-small.txt | cmp - chars.out && echo "UTF-8: --chars = in2csv"
fi

echo "== timing, $runs runs each, alternating"
for r in $(seq 1 "$runs"); do
  for kind in ascii utf8; do
    for jobs in 1 8; do
      timed "$kind bytes, --jobs $jobs" -- "$Q" chars-$kind.ctl -s --csv --trim --jobs $jobs
      timed "$kind --chars, --jobs $jobs" -- "$Q" chars-$kind.ctl -s --csv --trim --jobs $jobs --chars
    done
  done
done

echo "== medians (s), fastest, slowest, peak MiB"
for kind in ascii utf8; do
  for jobs in 1 8; do
    for how in bytes --chars; do
      name="$kind $how, --jobs $jobs"
      printf '%-28s %7s %7s %7s %7s\n' "$name" "$(median "${WALL[$name]}")" "$(fastest "${WALL[$name]}")" \
        "$(slowest "${WALL[$name]}")" "$(mib "$name")"
    done
  done
done
echo "== ratios of the medians"
for kind in ascii utf8; do
  for jobs in 1 8; do
    printf '%-40s %s\n' "$kind, --jobs $jobs: --chars / bytes" \
      "$(ratio "$kind --chars, --jobs $jobs" "$kind bytes, --jobs $jobs")"
  done
done
