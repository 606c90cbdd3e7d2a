// Reading and extraction from arbitrary input bytes and a small field
// table: no crash; one output line per non-empty record; every field's
// bytes are the record's bytes in its range; LF and CR LF line ends give
// the same output.
//
// Input: byte 0 holds the number of fields (bits 0-2, at most 5), -d (bit
// 3), -a (bit 4) and whether the last field is declared far longer than the
// output file's buffer (bit 5), so that records are built in OUTPUT_REC,
// starting as small as it can and growing, instead of in place; then two
// bytes a field, start and length; the rest is the input.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "model.h"
#include "fieldlib/fieldlib.h"
#include "quarnel/quarnel.h"

using namespace plat;
using namespace fld;
using namespace qrn;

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
std::string Run(const std::string &bytes, bool far) {
  MemFile in(bytes), out;
  INPUT_FILE_PTR = InNew(InMode::kText, 0);
  OUTPUT_FILE_PTR = OutNew();
  CHECK(INPUT_FILE_PTR && OUTPUT_FILE_PTR);
  CHECK(InOpen(INPUT_FILE_PTR, in.name().data(), in.name().size(), false));
  CHECK(OutOpen(OUTPUT_FILE_PTR, out.name().data(), out.name().size()));
  INPUT_REC_SIZE = 2;
  INPUT_REC = (unsigned char *)malloc(3);
  OUTPUT_REC_ROOM = far ? 1 : FirstOutputRoom(OUTPUT_REC_SIZE);
  OUTPUT_REC = (unsigned char *)malloc(OUTPUT_REC_ROOM);
  for (;;) {
    Got got;
    INPUT_REC = fld::getline(INPUT_REC, &INPUT_REC_SIZE, INPUT_FILE_PTR, FurthestByte(), &INPUT_REC_LEN, &got);
    CHECK(INPUT_REC);
    if (got == Got::kEnd) break;
    CHECK(got == Got::kLine);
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
  bool far = (data[0] >> 5) & 1;
  TABLE_REC = rows;
  for (int f = 0; f < rows; ++f) {
    long long length = data[2 + 2 * f] + (far && f == rows - 1 ? 1 << 21 : 0);
    TABLE[f] = {(long long)data[1 + 2 * f] - 1, length};
    OUTPUT_REC_SIZE += FieldRoom(OutputForm(), (unsigned long long)length);
  }
  CHECK(!far || rows == 0 || InPlaceRoom(OUTPUT_REC_SIZE) > kOutRoom);
  std::string bytes((const char *)data + 1 + 2 * rows, size - 1 - 2 * rows);

  std::string got = Run(bytes, far);
  CHECK(got == Expect(ModelLines(bytes), rows, DELIMITED, DROPLAST));

  std::string crlf;
  for (char c : bytes) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  CHECK(Run(crlf, far) == got);
  return 0;
}
