// Reading and extraction from arbitrary input bytes and a small field
// table, against a plain model of the rules: no crash; one output line per
// record; every field's bytes are the record's bytes in its range, in the
// form asked for; for lines of text, LF and CR LF line ends give the same
// output.
//
// Input: byte 0 holds the number of fields (bits 0-2, at most 5), -d (bit
// 3), -a (bit 4), whether the last field is declared far longer than the
// output file's buffer (bit 5), so that records are built in OUTPUT_REC,
// starting as small as it can and growing, instead of in place, --csv (bit
// 6) and --trim (bit 7); byte 1 how the input is read (bits 0-1: text, raw
// lines, records, records with --code-page: 037 for an odd record length,
// 1252 for an even one) and the record length (bits 2-7, plus 1); then two
// bytes a field, start and length; the rest is the input. With a code page
// the model decodes a field a byte at a time, trims the bytes that decode to
// U+0020 or below, and decides quotes on the decoded text.
// -d with --csv stands for --json: without a code page, each maximal
// subpart of UTF-8 that is ill-formed becomes U+FFFD, by Unicode's table of
// well-formed sequences.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "model.h"
#include "decode/codepage.h"
#include "records/getline.h"
#include "quarnel/quarnel.h"

using namespace plat;
using namespace decode;
using namespace records;
using namespace qrn;

namespace {

// A byte decoded alone.
std::string One(unsigned char b) {
  unsigned char d[kMaxUtf8PerByte];
  return std::string((const char *)d, DecodeText(CODE_PAGE, &b, 1, d));
}

bool BlankOne(unsigned char b) { return One(b).size() == 1 && (unsigned char)One(b)[0] <= 0x20; }

// A field's bytes trimmed of those that decode to blanks, then decoded.
std::string DecodedField(std::string f) {
  if (TRIM) {
    while (!f.empty() && BlankOne((unsigned char)f.front())) f.erase(0, 1);
    while (!f.empty() && BlankOne((unsigned char)f.back())) f.pop_back();
  }
  std::string out;
  for (unsigned char b : f) out += One(b);
  return out;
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

// Unicode's well-formed UTF-8: a lead byte's range, then the next bytes'.
struct WellFormed {
  int lo, hi, count;
  int next[3][2];
};
const WellFormed kWellFormed[] = {
    {0x00, 0x7F, 0, {}},
    {0xC2, 0xDF, 1, {{0x80, 0xBF}}},
    {0xE0, 0xE0, 2, {{0xA0, 0xBF}, {0x80, 0xBF}}},
    {0xE1, 0xEC, 2, {{0x80, 0xBF}, {0x80, 0xBF}}},
    {0xED, 0xED, 2, {{0x80, 0x9F}, {0x80, 0xBF}}},
    {0xEE, 0xEF, 2, {{0x80, 0xBF}, {0x80, 0xBF}}},
    {0xF0, 0xF0, 3, {{0x90, 0xBF}, {0x80, 0xBF}, {0x80, 0xBF}}},
    {0xF1, 0xF3, 3, {{0x80, 0xBF}, {0x80, 0xBF}, {0x80, 0xBF}}},
    {0xF4, 0xF4, 3, {{0x80, 0x8F}, {0x80, 0xBF}, {0x80, 0xBF}}},
};

// The text's characters, each maximal subpart that is none as U+FFFD.
std::vector<std::string> Characters(const std::string &b) {
  std::vector<std::string> chars;
  for (size_t i = 0; i < b.size();) {
    const int lead = (unsigned char)b[i];
    const WellFormed *row = nullptr;
    for (const WellFormed &w : kWellFormed)
      if (lead >= w.lo && lead <= w.hi) row = &w;
    int k = 1;
    while (row && k <= row->count && i + (size_t)k < b.size() && (unsigned char)b[i + (size_t)k] >= row->next[k - 1][0] &&
           (unsigned char)b[i + (size_t)k] <= row->next[k - 1][1])
      ++k;
    chars.push_back(row && k == row->count + 1 ? b.substr(i, (size_t)k) : "\xEF\xBF\xBD");
    i += (size_t)k;
  }
  return chars;
}

std::string JsonString(const std::string &text) {
  std::string q = "\"";
  for (const std::string &c : Characters(text)) {
    const unsigned char b = (unsigned char)c[0];
    char u[8];
    if (c == "\"" || c == "\\") {
      q += "\\" + c;
    } else if (c == "\n" || c == "\t" || c == "\r" || c == "\b" || c == "\f") {
      q += std::string("\\") + "ntrbf"[std::string("\n\t\r\b\f").find(c)];
    } else if (b < 0x20) {
      snprintf(u, sizeof u, "\\u%04x", b);
      q += u;
    } else if (c == "\xE2\x80\xA8" || c == "\xE2\x80\xA9") {
      q += c[2] == '\xA8' ? "\\u2028" : "\\u2029";
    } else {
      q += c;
    }
  }
  return q + "\"";
}

std::string Expect(const std::vector<std::string> &records, int rows) {
  std::string out;
  for (const std::string &rec : records) {
    std::string line;
    for (int f = 0; f < rows; ++f) {
      long long from = TABLE[f].START_OFFSET, to = from + TABLE[f].FIELD_LENGTH;
      if (from < 0) from = 0;
      if (to > (long long)rec.size()) to = (long long)rec.size();
      std::string field = to > from ? rec.substr((size_t)from, (size_t)(to - from)) : "";
      if (CODE_PAGE)
        field = DecodedField(field);
      else if (TRIM)
        field = Trim(field);
      if (JSON)
        line += (f > 0 ? ",\"field_" : "{\"field_") + std::to_string(f + 1) + "\":" + JsonString(field);
      else if (CSV)
        line += (f > 0 ? "," : "") + CsvField(field);
      else
        line += DELIMITED ? "\"" + field + "\"," : field;
    }
    if (!CSV && DELIMITED && DROPLAST && !line.empty()) line.pop_back();
    if (CSV && rows == 1 && line.empty()) line = "\"\"";
    if (JSON) line = rows == 0 ? "{}" : line + "}";
    out += line + "\r\n";
  }
  return out;
}

// The records a raw or fixed-length read gives.
std::vector<std::string> ModelRecords(const std::string &bytes, InMode mode, size_t reclen) {
  std::vector<std::string> recs;
  if (mode == InMode::kRecord) {
    for (size_t at = 0; at < bytes.size(); at += reclen) recs.push_back(bytes.substr(at, reclen));
    return recs;
  }
  for (size_t start = 0; start < bytes.size();) {
    size_t lf = bytes.find('\n', start);
    if (lf == std::string::npos) lf = bytes.size();
    if (lf > start) recs.push_back(bytes.substr(start, lf - start));
    start = lf + 1;
  }
  return recs;
}

// The output file of a run over the bytes, with the table already set.
std::string Run(const std::string &bytes, bool far, InMode mode, size_t reclen) {
  MemFile in(bytes), out;
  INPUT_FILE_PTR = InNew(mode, reclen);
  OUTPUT_FILE_PTR = OutNew();
  CHECK(INPUT_FILE_PTR && OUTPUT_FILE_PTR);
  CHECK(InOpen(INPUT_FILE_PTR, in.name().data(), in.name().size(), false));
  CHECK(OutOpen(OUTPUT_FILE_PTR, out.name().data(), out.name().size()));
  INPUT_REC_SIZE = 2;
  INPUT_REC = (unsigned char *)malloc(3);
  OUTPUT_REC_ROOM = far ? 1 : FirstOutputRoom(OUTPUT_REC_SIZE);
  OUTPUT_REC = (unsigned char *)malloc(OUTPUT_REC_ROOM);
  for (;;) {
    // A line left in the input's block, as a run takes it: copied here to
    // exactly its length, so that a read past its end is caught.
    if ((INPUT_BYTES = InLineInBlock(INPUT_FILE_PTR, FurthestByte(), &INPUT_REC_LEN))) {
      unsigned char *exact = (unsigned char *)malloc(INPUT_REC_LEN ? INPUT_REC_LEN : 1);
      CHECK(exact);
      memcpy(exact, INPUT_BYTES, INPUT_REC_LEN);
      INPUT_BYTES = exact;
      WriteRecord();
      free(exact);
      continue;
    }
    Got got;
    INPUT_REC = records::getline(INPUT_REC, &INPUT_REC_SIZE, INPUT_FILE_PTR, FurthestByte(), &INPUT_REC_LEN, &got);
    CHECK(INPUT_REC);
    if (got == Got::kEnd) break;
    CHECK(got == Got::kLine);
    CHECK(INPUT_REC[INPUT_REC_LEN] == 0);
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
  DELIMITED = (data[0] >> 3) & 1;
  DROPLAST = (data[0] >> 4) & 1;
  bool far = (data[0] >> 5) & 1;
  CSV = (data[0] >> 6) & 1;
  TRIM = (data[0] >> 7) & 1;
  if (CSV && DELIMITED) {
    JSON = 1;
    CSV = DELIMITED = 0;
    DROPLAST = 1;
  }
  InMode mode = (data[1] & 3) == 1 ? InMode::kRaw : (data[1] & 3) >= 2 ? InMode::kRecord : InMode::kText;
  size_t reclen = (size_t)(data[1] >> 2) + 1;
  if ((data[1] & 3) == 3) CODE_PAGE = FindCodePage(reclen % 2 ? "037" : "1252");
  TABLE_REC = rows;
  for (int f = 0; f < rows; ++f) {
    long long length = data[3 + 2 * f] + (far && f == rows - 1 ? 1 << 21 : 0);
    TABLE[f] = {(long long)data[2 + 2 * f] - 1, length};
    OUTPUT_REC_SIZE += FieldRoom(OutputForm(), (unsigned long long)length, CODE_PAGE != nullptr);
    if (JSON) OUTPUT_REC_SIZE += JsonKeyRoom(FieldKey(f).size());
  }
  CHECK(!far || rows == 0 || InPlaceRoom(OUTPUT_REC_SIZE) > kOutRoom);
  std::string bytes((const char *)data + 2 + 2 * rows, size - 2 - 2 * rows);

  std::string got = Run(bytes, far, mode, reclen);
  std::vector<std::string> records = mode == InMode::kText ? ModelLines(bytes) : ModelRecords(bytes, mode, reclen);
  CHECK(got == Expect(records, rows));

  if (mode == InMode::kText) {
    std::string crlf;
    for (char c : bytes) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    CHECK(Run(crlf, far, mode, reclen) == got);
  }
  return 0;
}
