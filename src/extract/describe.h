// The layout's columns in a loader's terms: a CREATE TABLE that
// PostgreSQL, DuckDB and SQLite take, or a Frictionless Table Schema.
// Pure: the field table in, text out.
#pragma once

#include <string>

#include "quarnel/quarnel.h"

namespace extract {

// What a column holds, as a database types it.
enum class ColumnKind { kText, kDecimal, kSmallint, kInteger, kBigint, kReal, kDouble };

struct Column {
  ColumnKind kind;
  long long length;  // kText: the most characters
  int precision, scale;  // kDecimal
  long long least;  // kSmallint, kInteger, kBigint: the range the bytes hold
  unsigned long long most;
};

// The column a field of the table makes.
Column ColumnOf(const qrn::FieldEntry &at, const qrn::FieldType &type);

// A name SQL or JSON cannot carry, or a table of no columns: field is the
// field's index, or -1 where the message says it all.
struct Refusal {
  int field = -1;
  std::string why;
};

// The fields of the table in force, named as the header names them, as
// the text of form (kSql: a CREATE TABLE of that name), ending in a line
// end; false with *refusal instead.
bool DescribeColumns(qrn::Description form, const std::string &table, std::string *text, Refusal *refusal);

// The table a layout file describes: its base name without the extension.
std::string FileTable(const std::string &path);

// A name as SQL writes it: as it is when it is a plain lower-case name and
// no keyword, else in double quotes, each double quote in it doubled.
std::string SqlName(const std::string &name);

}  // namespace extract
