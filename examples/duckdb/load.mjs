// A copybook's records into DuckDB and on to Parquet, their types kept:
//   node load.mjs TABLE.sql TABLE.csv TABLE.parquet
// TABLE.sql as `quarnel --describe sql` writes it, TABLE.csv as
// `quarnel --csv --header` does. Needs the npm package @duckdb/node-api.
import { readFileSync } from 'node:fs';
import { DuckDBInstance } from '@duckdb/node-api';

const [ddlFile, csvFile, parquetFile] = process.argv.slice(2);
if (!parquetFile) {
  console.error('usage: node load.mjs TABLE.sql TABLE.csv TABLE.parquet');
  process.exit(2);
}
const ddl = readFileSync(ddlFile, 'utf8');
const table = /CREATE\s+TABLE\s+("(?:[^"]|"")+"|[^\s(]+)/i.exec(ddl)?.[1];
if (!table) {
  console.error(`${ddlFile}: no CREATE TABLE in it`);
  process.exit(2);
}
const quote = (s) => `'${s.replaceAll("'", "''")}'`;

const db = await DuckDBInstance.create(':memory:');
const c = await db.connect();
await c.run(ddl);
// Every cell read as text and cast by the table's own types, exactly; an
// empty cell is NULL, a quoted empty one ("") empty text.
await c.run(`INSERT INTO ${table} SELECT * FROM read_csv(${quote(csvFile)}, header = true,
  delim = ',', quote = '"', escape = '"', all_varchar = true, allow_quoted_nulls = false)`);
await c.run(`COPY ${table} TO ${quote(parquetFile)} (FORMAT parquet)`);
const rows = await c.runAndReadAll(`SELECT count(*) FROM ${table}`);
console.log(`${rows.getRows()[0][0]} records of ${table} in ${parquetFile}`);
