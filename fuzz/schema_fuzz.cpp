// Schema files from arbitrary bytes: no crash; a refusal names a line of
// the text; the fields taken are in range, and written back as a plain
// schema they read as the same fields.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "model.h"
#include "layout/schema.h"

using namespace qrn;

namespace {

constexpr size_t kMaxFields = 64;

std::string Quoted(const std::string &s) {
  std::string q = "\"";
  for (char c : s) {
    if (c == '"') q += '"';
    q += c;
  }
  return q + "\"";
}

long long Lines(const uint8_t *data, size_t size) {
  long long n = 1;
  for (size_t i = 0; i < size; ++i)
    if (data[i] == '\n' || (data[i] == '\r' && (i + 1 == size || data[i + 1] != '\n'))) ++n;
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::vector<SchemaField> fields;
  SchemaError error;
  if (!ParseSchema((const char *)data, size, kMaxFields, &fields, &error)) {
    CHECK(error.line >= 1 && error.line <= Lines(data, size));
    CHECK(!error.why.empty());
    return 0;
  }
  CHECK(fields.size() <= kMaxFields);
  for (const SchemaField &f : fields) {
    CHECK(f.offset >= 0 && f.offset <= 2147483647);
    CHECK(f.length >= 0 && f.length <= 2147483647);
  }
  // A first start of 1 would be read as counting from 1.
  if (fields.empty() || fields[0].offset == 1) return 0;
  std::string plain = "column,start,length\r\n";
  for (const SchemaField &f : fields)
    plain += Quoted(f.name) + "," + std::to_string(f.offset) + "," + std::to_string(f.length) + "\r\n";
  std::vector<SchemaField> again;
  CHECK(ParseSchema(plain.data(), plain.size(), kMaxFields, &again, &error));
  CHECK(again.size() == fields.size());
  for (size_t i = 0; i < fields.size(); ++i) {
    CHECK(again[i].name == fields[i].name);
    CHECK(again[i].offset == fields[i].offset);
    CHECK(again[i].length == fields[i].length);
  }
  return 0;
}
