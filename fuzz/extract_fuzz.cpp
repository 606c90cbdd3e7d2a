// Reading and extraction from arbitrary input bytes and a small field
// table: no crash; one output line per non-empty record; every field's
// bytes are the record's bytes in its range; LF and CR LF line ends give
// the same output.
//
// Input: byte 0 holds the number of fields (bits 0-2, at most 5), -d (bit
// 3), -a (bit 4) and whether the output record starts as small as it can
// (bit 5); then two bytes a field, start and length; the rest is the input.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "model.h"
#include "fieldlib/fieldlib.h"
#include "quarnel/quarnel.h"

namespace {

std::string Expect(const std::vector<std::string> &records, int rows, bool delimited, bool droplast) {
  std::string out;
  for (const std::string &rec : records) {
    std::string line;
    for (int f = 0; f < rows; ++f) {
      long long from = TABLE[f].START_OFFSET, to = from + TABLE[f].FIELD_LENGTH;
      if (from < 0) from = 0;
      if (to > (long long)rec.size()) to = (long long)rec.size();
      std::string field = to > from ? rec.substr((size_t)from, (size_t)(to - from)) : "";
      line += delimited ? "\"" + field + "\"," : field;
    }
    if (delimited && droplast && !line.empty()) line.pop_back();
    out += line + "\r\n";
  }
  return out;
}

// The output file of a run over the bytes, with the table already set.
std::string Run(const std::string &bytes, bool small) {
  MemFile in(bytes), out;
  INPUT_FILE_PTR = InOpen(in.name().data(), in.name().size(), false);
  OUTPUT_FILE_PTR = OutOpen(out.name().data(), out.name().size());
  CHECK(INPUT_FILE_PTR && OUTPUT_FILE_PTR);
  INPUT_REC_SIZE = 2;
  INPUT_REC = (unsigned char *)malloc(3);
  OUTPUT_REC_ROOM = small ? 1 : (size_t)OUTPUT_REC_SIZE + 64;
  OUTPUT_REC = (unsigned char *)malloc(OUTPUT_REC_ROOM);
  for (;;) {
    INPUT_REC = getline(INPUT_REC, &INPUT_REC_SIZE, INPUT_FILE_PTR, &INPUT_REC_LEN);
    CHECK(INPUT_REC);
    if (INPUT_REC_LEN == 0) break;
    CHECK(INPUT_REC[INPUT_REC_LEN] == 0);
    WriteRecord();
  }
  CHECK(OutClose(OUTPUT_FILE_PTR));
  OUTPUT_FILE_PTR = nullptr;
  InClose(INPUT_FILE_PTR);
  INPUT_FILE_PTR = nullptr;
  free(INPUT_REC);
  free(OUTPUT_REC);
  INPUT_REC = OUTPUT_REC = nullptr;
  return out.bytes();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  int rows = data[0] & 7;
  if (rows > 5) rows = 5;
  if (size < 1 + 2 * (size_t)rows) return 0;
  ResetState();
  DELIMITED = (data[0] >> 3) & 1;
  DROPLAST = (data[0] >> 4) & 1;
  bool small = (data[0] >> 5) & 1;
  TABLE_REC = rows;
  for (int f = 0; f < rows; ++f) {
    TABLE[f] = {(long long)data[1 + 2 * f] - 1, (long long)data[2 + 2 * f]};
    OUTPUT_REC_SIZE += (unsigned long long)TABLE[f].FIELD_LENGTH + 3;
  }
  std::string bytes((const char *)data + 1 + 2 * rows, size - 1 - 2 * rows);

  std::string got = Run(bytes, small);
  CHECK(got == Expect(ModelLines(bytes), rows, DELIMITED, DROPLAST));

  std::string crlf;
  for (char c : bytes) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  CHECK(Run(crlf, small) == got);
  return 0;
}
