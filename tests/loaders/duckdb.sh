#!/usr/bin/env bash
# examples/duckdb: the commands of its README, as they stand there, on the
# shipped example and on 100,000 generated records of every kind of field,
# into DuckDB and on to Parquet; the Parquet file read back, each column's
# type and every value compared with the model's.
#   duckdb.sh QUARNEL LOADERS_GEN NPM_FOLDER
# NPM_FOLDER holds node_modules/@duckdb/node-api (QUARNEL_NPM, if set,
# names another): npm install --prefix NPM_FOLDER @duckdb/node-api
QUARNEL=$1 GEN=$2
npm_dir=${QUARNEL_NPM:-$3}
. "$(dirname "$0")/lib.sh"

command -v node >/dev/null || skip "Node.js (Debian: nodejs) is not installed"
[ -d "$npm_dir/node_modules/@duckdb/node-api" ] ||
  skip "DuckDB for Node.js is not installed: npm install --prefix $npm_dir @duckdb/node-api"

# The example's folder beside the PostgreSQL one, whose files it reads.
mkdir "$work/postgres" "$work/duckdb"
make_data "$work/postgres" 100000
cp "$root/examples/duckdb/load.mjs" "$here/parquet.mjs" "$work/duckdb/"
ln -s "$(cd "$npm_dir" && pwd)/node_modules" "$work/duckdb/node_modules"
export PATH="$(cd "$(dirname "$QUARNEL")" && pwd):$PATH"

commands=$(sed -n 's/^    \(\(quarnel\|node\) .*\)$/\1/p' "$root/examples/duckdb/README.md")
[ "$(printf '%s\n' "$commands" | wc -l)" = 3 ] || fail "examples/duckdb/README.md has not its three commands"

for table in accounts ledger; do
  echo "== $table"
  (cd "$work/duckdb" && eval "${commands//accounts/$table}") || fail "the README's commands on $table"
  (cd "$work/duckdb" && node parquet.mjs "$table.parquet" got.types got.rows) || fail "reading $table.parquet"
  cut -f1,3 "$work/postgres/model/$table.types" > "$work/want.types"
  same "$work/want.types" "$work/duckdb/got.types" "$table.parquet's columns"
  same "$work/postgres/model/$table.rows" "$work/duckdb/got.rows" "$table.parquet's rows"
  echo "$(wc -l < "$work/duckdb/got.rows") rows, every value as the model has it"
done
