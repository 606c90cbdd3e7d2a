// Control files from arbitrary bytes: no crash, no access out of bounds, a
// field table only when every field line is valid, and the right report
// otherwise, as a plain model of the rules gives them.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "model.h"
#include "quarnel/quarnel.h"

using namespace plat;
using namespace qrn;

namespace {

// What ReadControl must leave behind for the same bytes. On an error, the names, rows and count
// from the lines before the bad one stay filled in.
struct Model {
  ControlError error = ControlError::kNone;
  long long line = 0;  // the bad line's number
  std::string shown;
  std::string in, out;
  std::vector<FieldEntry> rows;
  long long lines = 0;
};

std::string Trim(std::string s) {
  while (!s.empty() && s.front() == ' ') s.erase(0, 1);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// Plain ASCII comparison, so neither the locale nor a negative char matters.
bool Digit(char c) { return c >= '0' && c <= '9'; }

// The value of the leading digits, or -1 past 2147483647.
long long Value(const std::string &token) {
  // The limit is tested after each digit, so v never passes 21474836479 and a digit string of any
  // length cannot overflow it.
  long long v = 0;
  for (char c : token) {
    if (!Digit(c)) break;
    v = v * 10 + (c - '0');
    if (v > 2147483647) return -1;
  }
  return v;
}

Model Expect(const std::string &bytes) {
  Model m;
  std::vector<std::string> lines = ModelLines(bytes);
  // A byte-order mark in front of the first line is no part of it.
  const std::string mark = "\xEF\xBB\xBF";
  if (!lines.empty() && lines[0].compare(0, mark.size(), mark) == 0) {
    lines[0].erase(0, mark.size());
    if (lines[0].empty()) lines.erase(lines.begin());
  }
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i < 2) {
      (i == 0 ? m.in : m.out) = Trim(lines[i]);
      ++m.lines;
      continue;
    }
    std::string l = lines[i];
    // Only field lines are folded to capitals; the two file names above keep their case.
    for (char &c : l)
      if (c >= 'a' && c <= 'z') c = (char)(c - 32);
    l = Trim(l);
    m.line = (long long)i + 1;
    std::vector<std::pair<size_t, size_t>> tokens;  // begin, end
    // Only commas separate, and a run of them counts as one: ",,5,,10" gives the tokens 5 and 10.
    // Blanks inside a token stay in it.
    for (size_t p = 0; p < l.size();) {
      if (l[p] == ',') {
        ++p;
        continue;
      }
      size_t e = l.find(',', p);
      if (e == std::string::npos) e = l.size();
      tokens.push_back({p, e});
      p = e;
    }
    // Cut from the start of the line, not of the token, so leading commas are shown too: ",X5,10"
    // gives ",X5".
    m.shown = tokens.empty() ? l : l.substr(0, tokens[0].second);
    if (tokens.empty() || !Digit(l[tokens[0].first])) {
      m.error = ControlError::kStartNotNumber;
      return m;
    }
    // Value stops at the first character that is no digit, so the rest of the line does no harm
    // and "12X" counts as 12.
    long long start = Value(l.substr(tokens[0].first));
    if (start < 0) {
      m.error = ControlError::kStartTooBig;
      return m;
    }
    if (tokens.size() < 2 || !Digit(l[tokens[1].first])) {
      m.error = ControlError::kSizeNotNumber;
      return m;
    }
    long long size = Value(l.substr(tokens[1].first, tokens[1].second - tokens[1].first));
    if (size < 0) {
      m.error = ControlError::kSizeTooBig;
      return m;
    }
    // Columns count from 1 in the control file and from 0 in the table; a start of 0 is accepted
    // and becomes -1.
    m.rows.push_back({start - 1, size});
    ++m.lines;
  }
  return m;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string bytes((const char *)data, size);
  MemFile file(bytes);
  ResetState();
  CONTROL_FILE_PTR = InNew(InMode::kText, 0);
  CHECK(CONTROL_FILE_PTR && InOpen(CONTROL_FILE_PTR, file.name().data(), file.name().size(), false));
  CONTROL_REC = (unsigned char *)malloc(CONTROL_REC_SIZE + 1);
  size_t shown = 0;
  ControlError e = ReadControl(&shown);
  Model m = Expect(bytes);

  // The names are compared after an error as well, since the lines holding them come before any
  // field line.
  CHECK(e == m.error);
  CHECK(INPUT_FILE == m.in);
  CHECK(OUTPUT_FILE == m.out);
  if (e == ControlError::kNone) {
    CHECK(INFO_REC == m.lines);
    // Rows past 200 are not stored, though INFO_REC still counts their lines.
    size_t stored = m.rows.size() < 200 ? m.rows.size() : 200;
    CHECK(TABLE_REC == (int)stored);
    // Two bytes for the record and three more for each stored field: lengths 10 and 5 need 2 + 13
    // + 8 = 23.
    unsigned long long capacity = 2;
    for (size_t i = 0; i < stored; ++i) {
      CHECK(TABLE[i].START_OFFSET == m.rows[i].START_OFFSET);
      CHECK(TABLE[i].FIELD_LENGTH == m.rows[i].FIELD_LENGTH);
      capacity += (unsigned long long)m.rows[i].FIELD_LENGTH + 3;
    }
    CHECK(kRecordBase + TableRoom() == capacity);
  } else {
    // INFO_REC counts only the lines accepted, so the bad one is the next.
    CHECK(INFO_REC + 1 == m.line);
    CHECK(std::string((const char *)CONTROL_REC, shown) == m.shown);
  }
  InClose(CONTROL_FILE_PTR);
  CONTROL_FILE_PTR = nullptr;
  free(CONTROL_REC);
  CONTROL_REC = nullptr;
  return 0;
}
