// Schema files as csvkit writes them for fixed-width files: a CSV whose
// header row names the columns "column", "start" and "length" (in any order,
// any letter case, other columns ignored), then one row a field. Pure: text
// in, fields out.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace qrn {

struct SchemaField {
  std::string name;
  long long offset;  // first byte, from 0
  long long length;
};

// A refusal: the line the row begins on (from 1) and what is wrong.
struct SchemaError {
  long long line = 0;
  std::string why;
};

// Starts count from 0, unless the first field's start is 1: then from 1,
// which is how in2csv reads the same file. Rows of nothing are passed over.
// false with *error for a row that is not a field, a quote out of place, a
// header without the three columns, or more than max_fields fields.
bool ParseSchema(const char *text, size_t n, size_t max_fields, std::vector<SchemaField> *fields, SchemaError *error);

}  // namespace qrn
