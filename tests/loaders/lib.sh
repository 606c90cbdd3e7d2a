# What the loaders' tests share; sourced by bash with QUARNEL and GEN set
# (the program and loaders_gen). A test that needs what is not installed
# says so and is skipped (77), unless QUARNEL_NEED_LOADERS is set, as
# .ci/run sets it: there the loaders must run.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)

skip() {
  echo "$1"
  [ -n "${QUARNEL_NEED_LOADERS:-}" ] && exit 1
  exit 77
}

fail() {
  echo "FAILED: $*"
  exit 1
}

# A scratch folder, removed however the test ends; cleanups run first.
work=$(mktemp -d "${TMPDIR:-/tmp}/quarnel-load.XXXXXX")
cleanups=()
finish() {
  local c
  for c in "${cleanups[@]}"; do eval "$c" || true; done
  rm -rf "$work"
}
trap finish EXIT
trap 'exit 1' INT TERM HUP

# The switches every loader uses.
printf '       01 R.\n           05 A PIC X.\n' > "$work/probe.cpy"
"$QUARNEL" --copybook "$work/probe.cpy" --describe sql --names sql >/dev/null 2>&1 ||
  skip "this quarnel has no --describe sql or --names sql"

# The same file, or the first lines that differ.
same() {  # WANT GOT WHAT
  cmp -s "$1" "$2" && return 0
  echo "$3 differs from the model (< model, > loaded):"
  diff "$1" "$2" | head -20
  fail "$3"
}

# The shipped example's files are the model's, and a generated file of
# every kind of field: DIR/accounts.* and DIR/ledger.*.
make_data() {  # DIR RECORDS
  local seed=${QUARNEL_LOADERS_SEED:-$(od -An -N4 -tu4 /dev/urandom | tr -d ' ')}
  echo "seed $seed (QUARNEL_LOADERS_SEED=$seed repeats it)"
  mkdir -p "$1/model"
  "$GEN" "$1/model" accounts example
  "$GEN" "$1/model" ledger "$2" "$seed"
  for f in accounts.cpy accounts.ebc; do
    cmp "$root/examples/postgres/$f" "$1/model/$f" || fail "examples/postgres/$f is not the model's"
  done
  cp "$root/examples/postgres/accounts.cpy" "$root/examples/postgres/accounts.ebc" "$1/"
  cp "$1/model/ledger.cpy" "$1/model/ledger.ebc" "$1/"
  # Both kinds of nothing are in the data, so that a loader that mixes
  # them up is caught both ways.
  grep -q '\\N' "$1/model/ledger.rows" || fail "the model has no NULL"
  awk -F '\t' '$3 == "" { e = 1 } END { exit !e }' "$1/model/ledger.rows" || fail "the model has no empty text"
}
