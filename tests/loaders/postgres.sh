#!/usr/bin/env bash
# examples/postgres: the two commands of its README, as they stand there,
# into a PostgreSQL cluster of the test's own, on the shipped example and
# on 100,000 generated records of every kind of field; every column's type
# and every value read back and compared with the model's.
#   postgres.sh QUARNEL LOADERS_GEN
QUARNEL=$1 GEN=$2
. "$(dirname "$0")/lib.sh"

bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1 || true)
[ -n "$bin" ] && [ -x "$bin/initdb" ] || skip "PostgreSQL's server (Debian: postgresql) is not installed"

# The server refuses to run as root: then the cluster is nobody's, in a
# folder of its own that nobody owns.
db=$work/db
mkdir "$db"
run_as=()
if [ "$(id -u)" = 0 ]; then
  chmod 711 "$work"
  chown nobody "$db"
  run_as=(setpriv --reuid="$(id -u nobody)" --regid="$(id -g nobody)" --clear-groups env HOME="$db")
fi
as_owner() { (cd "$db" && "${run_as[@]}" "$@"); }
as_owner "$bin/initdb" -D "$db/data" -A trust -U quarnel -E UTF8 --locale=C -N >"$work/initdb.log" 2>&1 ||
  { cat "$work/initdb.log"; fail "initdb"; }
stop="cd '$db' && ${run_as[*]} '$bin/pg_ctl' -D '$db/data' -m immediate stop >/dev/null 2>&1"
cleanups+=("$stop")
# A test killed outright (a timeout's SIGKILL) runs no trap: a watcher
# outside its process tree stops the server once the test's shell is gone.
(setsid bash -c "while kill -0 $$ 2>/dev/null; do sleep 1; done
  [ -d '$db/data' ] && { $stop; rm -rf '$work'; }" </dev/null >/dev/null 2>&1 &)
# No TCP at all: a socket in the cluster's own folder, which no other
# server shares, so any port number is free there.
as_owner "$bin/pg_ctl" -D "$db/data" -l "$db/server.log" -w -t 60 \
  -o "-c listen_addresses='' -k $db -p 5432 -c fsync=off" start >/dev/null ||
  { cat "$db/server.log"; fail "pg_ctl start"; }

export PGHOST=$db PGPORT=5432 PGUSER=quarnel PGDATABASE=postgres PSQLRC=$work/psqlrc
unset PGPASSWORD PGSERVICE PGOPTIONS PGSSLMODE PGHOSTADDR
# A script's failing statement ends psql with a failing status.
echo '\set ON_ERROR_STOP on' > "$PSQLRC"
export PATH="$(cd "$(dirname "$QUARNEL")" && pwd):$bin:$PATH"

make_data "$work" 100000
commands=$(sed -n 's/^    \(quarnel .*\)$/\1/p' "$root/examples/postgres/README.md")
[ "$(printf '%s\n' "$commands" | wc -l)" = 2 ] || fail "examples/postgres/README.md has not two quarnel commands"

tab=$(printf '\t')
for table in accounts ledger; do
  echo "== $table"
  (cd "$work" && eval "${commands//accounts/$table}") || fail "the README's commands on $table"
  psql -X -A -t -F "$tab" -c "SELECT attname, format_type(atttypid, atttypmod) FROM pg_attribute
    WHERE attrelid = '$table'::regclass AND attnum > 0 AND NOT attisdropped ORDER BY attnum" > "$work/got.types"
  cut -f1,2 "$work/model/$table.types" > "$work/want.types"
  same "$work/want.types" "$work/got.types" "$table's columns"
  psql -X -c "\\copy (SELECT * FROM $table ORDER BY rec_no) TO STDOUT" > "$work/got.rows"
  same "$work/model/$table.rows" "$work/got.rows" "$table's rows"
  # NULL and empty text apart, counted both ways: as many NULL balances and
  # empty notes as the model has, and no text NULL.
  want=$(awk -F '\t' '$4 == "\\N" { n++ } $3 == "" { e++ } END { print n + 0 "|" e + 0 }' "$work/model/$table.rows")
  got=$(psql -X -A -t -c "SELECT count(*) FILTER (WHERE balance IS NULL) || '|' ||
    count(*) FILTER (WHERE note_text = '') FROM $table")
  [ "$got" = "$want" ] || fail "$table: NULL balances and empty notes $got, the model $want"
  [ "$(psql -X -A -t -c "SELECT count(*) FROM $table WHERE note_text IS NULL OR cust_name IS NULL")" = 0 ] ||
    fail "$table: text loaded as NULL"
  echo "$(wc -l < "$work/got.rows") rows, every value as the model has it"
done

# psql's \copy takes a line of \. alone for the end of its data, even in a
# quoted field: a text that holds one fails the load, loudly and whole,
# none of the records before it kept. The third record's note (bytes
# 28-33 of 140) becomes, in code page 037, a, LF, \, ., LF, b.
echo "== a line of \\. in a text field"
cp "$work/accounts.cpy" "$work/dotted.cpy"
cp "$work/accounts.ebc" "$work/dotted.ebc"
printf '\201\045\340\113\045\202' | dd of="$work/dotted.ebc" bs=1 seek=$((2 * 140 + 27)) conv=notrunc status=none
create=$(printf '%s\n' "$commands" | sed -n 1p) load=$(printf '%s\n' "$commands" | sed -n 2p)
(cd "$work" && eval "${create//accounts/dotted}") >/dev/null || fail "the table for dotted"
if (cd "$work" && eval "${load//accounts/dotted}") > "$work/dotted.log" 2>&1; then
  fail "a line of \\. in a field was loaded: $(cat "$work/dotted.log")"
fi
grep -q 'unterminated CSV quoted field' "$work/dotted.log" || fail "$(cat "$work/dotted.log")"
[ "$(psql -X -A -t -c "SELECT count(*) FROM dotted")" = 0 ] || fail "dotted: records kept from a failed load"
echo "refused whole: $(head -1 "$work/dotted.log")"
