// --chars from arbitrary input bytes and a small field table, against a
// plain model: each line is cut into characters as RFC 3629 defines them
// (a byte that begins no valid sequence is one), and a field is the
// characters of its range, in the form asked for.
//
// Input: byte 0 holds the number of fields (bits 0-2, at most 5), -d (bit
// 3), -a (bit 4), whether the last field is declared far longer than the
// output file's buffer (bit 5), so that records are built in OUTPUT_REC,
// starting as small as it can and growing, instead of in place, --csv (bit
// 6) and --trim (bit 7); byte 1 bit 0 reads raw lines instead of text;
// then two bytes a field, start and length; the rest is the input.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "model.h"
#include "records/getline.h"
#include "quarnel/quarnel.h"

using namespace plat;
using namespace records;
using namespace qrn;

namespace {

// The bytes of the character at s[at].
size_t ModelLength(const std::string &s, size_t at) {
  const unsigned char b = (unsigned char)s[at];
  size_t n;
  unsigned long cp;
  if (b < 0x80) return 1;
  if ((b & 0xE0) == 0xC0) {
    n = 2;
    cp = b & 0x1F;
  } else if ((b & 0xF0) == 0xE0) {
    n = 3;
    cp = b & 0x0F;
  } else if ((b & 0xF8) == 0xF0) {
    n = 4;
    cp = b & 0x07;
  } else {
    return 1;
  }
  if (at + n > s.size()) return 1;
  for (size_t i = 1; i < n; ++i) {
    const unsigned char c = (unsigned char)s[at + i];
    if ((c & 0xC0) != 0x80) return 1;
    cp = cp << 6 | (c & 0x3F);
  }
  static const unsigned long kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kLeast[n] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return 1;
  return n;
}

std::vector<std::string> Characters(const std::string &rec) {
  std::vector<std::string> chars;
  for (size_t at = 0; at < rec.size();) {
    size_t n = ModelLength(rec, at);
    chars.push_back(rec.substr(at, n));
    at += n;
  }
  return chars;
}

std::string Trim(std::string s) {
  while (!s.empty() && (unsigned char)s.front() <= 0x20) s.erase(0, 1);
  while (!s.empty() && (unsigned char)s.back() <= 0x20) s.pop_back();
  return s;
}

std::string CsvField(const std::string &f) {
  if (f.find_first_of("\",\r\n") == std::string::npos) return f;
  std::string q = "\"";
  for (char c : f) q += c == '"' ? std::string("\"\"") : std::string(1, c);
  return q + "\"";
}

std::string Expect(const std::vector<std::string> &records, int rows) {
  std::string out;
  for (const std::string &rec : records) {
    const std::vector<std::string> chars = Characters(rec);
    std::string line;
    for (int f = 0; f < rows; ++f) {
      std::string field;
      for (long long k = TABLE[f].START_OFFSET; k < TABLE[f].START_OFFSET + TABLE[f].FIELD_LENGTH; ++k) {
        if (k >= (long long)chars.size()) break;
        if (k >= 0) field += chars[(size_t)k];
      }
      if (TRIM) field = Trim(field);
      if (CSV)
        line += (f > 0 ? "," : "") + CsvField(field);
      else
        line += DELIMITED ? "\"" + field + "\"," : field;
    }
    if (!CSV && DELIMITED && DROPLAST && !line.empty()) line.pop_back();
    if (CSV && rows == 1 && line.empty()) line = "\"\"";
    out += line + "\r\n";
  }
  return out;
}

std::vector<std::string> RawLines(const std::string &bytes) {
  std::vector<std::string> recs;
  for (size_t start = 0; start < bytes.size();) {
    size_t lf = bytes.find('\n', start);
    if (lf == std::string::npos) lf = bytes.size();
    if (lf > start) recs.push_back(bytes.substr(start, lf - start));
    start = lf + 1;
  }
  return recs;
}

// The output file of a run over the bytes, with the table already set.
std::string Run(const std::string &bytes, bool far, InMode mode) {
  MemFile in(bytes), out;
  INPUT_FILE_PTR = InNew(mode, 0);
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
    INPUT_REC = records::getline(INPUT_REC, &INPUT_REC_SIZE, INPUT_FILE_PTR, FurthestByte(), &INPUT_REC_LEN, &got);
    CHECK(INPUT_REC);
    if (got == Got::kEnd) break;
    CHECK(got == Got::kLine);
    INPUT_BYTES = INPUT_REC;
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
  if (size < 2) return 0;
  int rows = data[0] & 7;
  if (rows > 5) rows = 5;
  if (size < 2 + 2 * (size_t)rows) return 0;
  ResetState();
  CHARS = 1;
  DELIMITED = (data[0] >> 3) & 1;
  DROPLAST = (data[0] >> 4) & 1;
  bool far = (data[0] >> 5) & 1;
  CSV = (data[0] >> 6) & 1;
  TRIM = (data[0] >> 7) & 1;
  InMode mode = data[1] & 1 ? InMode::kRaw : InMode::kText;
  TABLE_REC = rows;
  for (int f = 0; f < rows; ++f) {
    long long length = data[3 + 2 * f] + (far && f == rows - 1 ? 1 << 21 : 0);
    TABLE[f] = {(long long)data[2 + 2 * f] - 1, length};
  }
  OUTPUT_REC_SIZE = kRecordBase + TableRoom();
  CHECK(!far || rows == 0 || InPlaceRoom(OUTPUT_REC_SIZE) > kOutRoom);
  std::string bytes((const char *)data + 2 + 2 * rows, size - 2 - 2 * rows);
  std::string got = Run(bytes, far, mode);
  CHECK(got == Expect(mode == InMode::kText ? ModelLines(bytes) : RawLines(bytes), rows));
  return 0;
}
