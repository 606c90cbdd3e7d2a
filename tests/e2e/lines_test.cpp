// Lines taken straight from the input's block, and every line that must be
// read the general way instead: a CR inside, a CR LF or a Ctrl-Z where a
// read ends, a line longer than a read, the last line without its end. The
// output expected is made here from the rules of text and raw lines, on
// one thread and on several.
#include <random>
#include <string>
#include <vector>

#include "e2e.h"

namespace {

constexpr size_t kRead = 1 << 20;  // what one read of a file brings
constexpr size_t kPiece = 512 << 10;  // what a thread reads of a file

struct Field {
  size_t start, len;  // start from 1
};
const std::vector<Field> kFields = {{1, 2}, {4, 3}, {9, 1}};
const char *const kFieldLines = "1,2\n4,3\n9,1\n";

// The records of the input as text (CRs dropped, a Ctrl-Z ends it) or raw
// lines (a LF ends a line, every other byte is a byte); empty ones are none.
std::vector<std::string> Records(const std::string &in, bool raw) {
  const std::string text = raw ? in : in.substr(0, in.find('\x1a'));
  std::vector<std::string> records;
  size_t at = 0;
  while (at < text.size()) {
    size_t lf = text.find('\n', at);
    if (lf == std::string::npos) lf = text.size();
    std::string line = text.substr(at, lf - at);
    if (!raw) std::erase(line, '\r');
    if (!line.empty()) records.push_back(line);
    at = lf + 1;
  }
  return records;
}

// The plain output: each field's bytes that the record holds.
std::string Plain(const std::vector<std::string> &records) {
  std::string out;
  for (const std::string &r : records) {
    for (const Field &f : kFields)
      if (f.start - 1 < r.size()) out += r.substr(f.start - 1, f.len);
    out += "\r\n";
  }
  return out;
}

// Lines of random letters and lengths until the file is at bytes from
// its end; then one line pads it to exactly at.
void FillTo(std::string &file, size_t at, std::mt19937 &rng) {
  while (file.size() + 200 < at) {
    std::string line(1 + rng() % 150, 'a');
    for (char &c : line) c = (char)('A' + rng() % 26);
    file += line + (rng() % 2 ? "\r\n" : "\n");
  }
  if (file.size() + 1 < at) file += std::string(at - file.size() - 1, 'p') + "\n";
  while (file.size() < at) file += '\n';
}

class Lines : public E2E {
 protected:
  // The file with tail put at the offset, and the lines after it.
  std::string At(size_t offset, const std::string &tail) {
    std::mt19937 rng((unsigned)offset);
    std::string file;
    FillTo(file, offset, rng);
    file += tail;
    FillTo(file, file.size() + 3000, rng);
    return file;
  }
  void Expect(const std::string &name, const std::string &file, bool raw) {
    const std::vector<std::string> records = Records(file, raw);
    for (const char *jobs : {"1", "3"}) {
      std::vector<std::string> opts = {"--jobs", jobs};
      if (raw) opts.push_back("--raw");
      Ran r = Job(kFieldLines, file, opts);
      SCOPED_TRACE(name + std::string(" --jobs ") + jobs + (raw ? " --raw" : ""));
      EXPECT_RAN(r, 0, Done(records.size()), "");
      EXPECT_EQ(s.read("out.txt"), Plain(records));
    }
  }
};

TEST_F(Lines, WhereTheBlockPathStepsAside) {
  const std::string longer(kRead + kRead / 2, 'L');
  struct Case {
    const char *name;
    size_t at;  // where the bytes stand in the file
    std::string bytes;
  } cases[] = {
      {"a CR in mid-line", 5000, "AB\rCDEFGHIJ\r\nK\rLMNOPQR\n"},
      {"CRs before the LF, a line of CRs alone", 7000, "ABCDEFGHIJ\r\r\r\n\r\r\n\r\nXYZWVUTSRQ\n"},
      {"CR LF across a read", kRead - 1, "\r\nABCDEFGHIJ\n"},
      {"CR LF ending a line across a read", kRead - 5, "ABCD\r\nEFGHIJKLMN\n"},
      {"LF last in a read", kRead - 1, "\nABCDEFGHIJ\n"},
      {"a CR last in a read, no LF after it", kRead - 3, "AB\rCDEFGHIJ\n"},
      {"a line across a read", kRead - 4, "ABCDEFGHIJKLMN\r\n"},
      {"a line across a piece", kPiece - 4, "ABCDEFGHIJKLMN\r\n"},
      {"a Ctrl-Z mid-line", 9000, "ABCDE\x1a" "FGHIJ\nKLMNOPQRST\n"},
      {"a Ctrl-Z first in a line", 9000, "\x1a" "ABCDEFGHIJ\n"},
      {"a Ctrl-Z last before a read's end", kRead - 1, "\x1a" "ABCDEFGHIJ\n"},
      {"a Ctrl-Z first in a read", kRead, "\x1a" "ABCDEFGHIJ\n"},
      {"a Ctrl-Z in a line across a read", kRead - 6, "ABCDEFG\x1aHIJ\n"},
      {"a Ctrl-Z after a CR at a read's end", kRead - 1, "\r\x1a\n"},
      {"a line longer than a read", 3000, "ABCDEFGHIJ" + longer + "\r\nKLMNOPQRST\n"},
      {"a CR past the fields in a long line", 3000, "ABCDEFGHIJ" + longer + "\rM\r\n"},
  };
  for (const Case &c : cases)
    for (bool raw : {false, true}) Expect(c.name, At(c.at, c.bytes), raw);
}

// The end of the input: the last line without its LF, or ending in a CR.
TEST_F(Lines, TheLastLine) {
  struct Case {
    const char *name;
    std::string end;
  } cases[] = {
      {"without its LF", "ABCDEFGHIJ"},
      {"ending in a CR", "ABCDEFGHIJ\r"},
      {"a CR alone", "\r"},
      {"a Ctrl-Z", "ABCDEFGHIJ\x1a"},
      {"short", "AB"},
  };
  std::mt19937 rng(7);
  for (const Case &c : cases) {
    for (size_t at : {(size_t)100, kRead - 3, kRead}) {
      std::string file;
      FillTo(file, at, rng);
      for (bool raw : {false, true}) Expect(c.name + std::string(" at ") + std::to_string(at), file + c.end, raw);
    }
  }
}

}  // namespace
