// A Parquet file read back by DuckDB: each column's name and type, then
// every row as PostgreSQL's COPY TO writes it (a tab between the columns,
// \N for NULL), ordered by rec_no, for the test to compare with the model.
//   node parquet.mjs FILE.parquet TYPES ROWS
import { writeFileSync } from 'node:fs';
import { DuckDBInstance } from '@duckdb/node-api';

const [file, typesOut, rowsOut] = process.argv.slice(2);
const db = await DuckDBInstance.create(':memory:');
const c = await db.connect();
const from = `read_parquet('${file.replaceAll("'", "''")}')`;
const columns = (await c.runAndReadAll(`DESCRIBE SELECT * FROM ${from}`)).getRowObjects();
writeFileSync(typesOut, columns.map((r) => `${r.column_name}\t${r.column_type}\n`).join(''));
// The values as DuckDB writes them in text, so that a decimal keeps its
// scale and no number passes through a float.
const cells = columns.map((r) => `CAST("${r.column_name}" AS VARCHAR)`).join(', ');
const rows = (await c.runAndReadAll(`SELECT ${cells} FROM ${from} ORDER BY rec_no`)).getRows();
const cell = (v) => (v === null ? '\\N' : v.replaceAll('\\', '\\\\').replaceAll('\t', '\\t').replaceAll('\n', '\\n'));
writeFileSync(rowsOut, rows.map((r) => r.map(cell).join('\t') + '\n').join(''));
