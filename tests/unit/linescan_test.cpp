// The line-end scanner, each way of looking in turn: a processor with AVX2
// would otherwise never run the SSE2 or the generic path.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "records/records.h"
#include "platform/linescan.h"
#include "support.h"
#include "unit.h"

using plat::Scanner;

namespace {

class LineScan : public testing::TestWithParam<Scanner> {
 protected:
  void SetUp() override {
    fastest_ = plat::ScannerInUse();
    if (!plat::UseScanner(GetParam())) GTEST_SKIP() << "this build or processor cannot run it";
  }
  void TearDown() override { plat::UseScanner(fastest_); }

 private:
  Scanner fastest_ = Scanner::kGeneric;
};

// Bytes that differ from CR, LF or Ctrl-Z in one bit, or that a signed
// compare or a wrong mask could take for one, and that no scanner may stop
// at.
const std::string kLookAlikes =
    std::string("\x8a\x8d\x0b\x0c\x1b\x2a\x2d\xff\x0e\x00\x09\x4a\x9a\x3a\x5a\x18\x1e\x12\x1d", 19);

std::string Filler(size_t n) {
  std::string s;
  while (s.size() < n) s += kLookAlikes;
  s.resize(n);
  return s;
}

// The same for a text file, where a Ctrl-Z would end the input.
std::string TextFiller(size_t n) {
  std::string s = Filler(n);
  for (char &c : s)
    if (c == '\x1a') c = 'z';
  return s;
}

long long Found(const std::string &bytes, size_t n) {
  const unsigned char *p = (const unsigned char *)bytes.data();
  const unsigned char *q = plat::FindLineEnd(p, n);
  return q ? (long long)(q - p) : -1;
}

TEST_P(LineScan, FirstLineEnd) {
  struct Case {
    const char *name;
    std::string bytes;
    long long at;  // -1: none
  } cases[] = {
      {"nothing", "", -1},
      {"LF alone", "\n", 0},
      {"CR alone", "\r", 0},
      {"Ctrl-Z alone", "\x1a", 0},
      {"Ctrl-Z before LF", "ab\x1a\n", 2},
      {"CR LF: the CR", "ab\r\n", 2},
      {"LF CR: the LF", "ab\n\r", 2},
      {"look-alikes only", Filler(200), -1},
      {"after look-alikes", Filler(70) + "\r" + Filler(10), 70},
      {"the first of many", Filler(33) + "\n\n\r\n", 33},
  };
  for (const Case &c : cases) EXPECT_EQ(Found(c.bytes, c.bytes.size()), c.at) << c.name;
}

// Every place in every length across the steps of 16, 32 and 64 bytes and
// the bytes after them, each way into an unaligned start, with a line end
// just past the bytes it is given that it must not see.
TEST_P(LineScan, EveryPlaceEveryLength) {
  for (size_t offset : {0, 1, 15, 31}) {
    for (size_t n = 0; n <= 200; ++n) {
      std::string bytes = Filler(offset + n) + "\n";
      EXPECT_EQ(Found(bytes.substr(offset), n), -1) << "length " << n << " offset " << offset;
      for (char end : {'\n', '\r', '\x1a'}) {
        for (size_t at = 0; at < n; ++at) {
          std::string hit = bytes.substr(offset);
          hit[at] = end;
          ASSERT_EQ(Found(hit, n), (long long)at) << "length " << n << " at " << at << " offset " << offset;
        }
      }
    }
  }
}

// The lines the input file gives for the bytes, read as text with room for
// any of them: empty lines are lines here.
std::vector<std::string> Lines(const std::string &bytes) {
  Scratch s;
  s.write("in", bytes);
  plat::InFile *f = OpenIn(s.path("in"));
  EXPECT_NE(f, nullptr);
  std::vector<std::string> lines;
  std::string buf(bytes.size() + 1, '\0');
  for (;;) {
    plat::InStatus st;
    size_t n = records::InReadLine(f, (unsigned char *)buf.data(), buf.size(), false, &st);
    if (st != plat::InStatus::kLine) {
      EXPECT_EQ(st, plat::InStatus::kEnd);
      break;
    }
    lines.emplace_back(buf.data(), n);
  }
  plat::InClose(f);
  return lines;
}

TEST_P(LineScan, LinesOfText) {
  const std::string a = TextFiller(15), b = TextFiller(64), c = TextFiller(129);
  // All but the last byte of the reader's block: a line end cut in two by it.
  const std::string full = TextFiller((1 << 20) - 1);
  using V = std::vector<std::string>;
  struct Case {
    const char *name;
    std::string bytes;
    V lines;
  } cases[] = {
      {"LF ends", a + "\n" + b + "\n" + c + "\n", {a, b, c}},
      {"CR LF ends", a + "\r\n" + b + "\r\n" + c + "\r\n", {a, b, c}},
      {"a lone CR is dropped", b + "\r" + a + "\n" + c, {b + a, c}},
      {"CRs before the line end", c + "\r\r\r\n" + a, {c, a}},
      {"empty lines", "\n\r\n" + a + "\n\n", {"", "", a, ""}},
      {"CR last in the block, LF first in the next", full + "\r\n" + a + "\n", {full, a}},
      {"LF last in the block", full + "\n" + a, {full, a}},
  };
  for (const Case &k : cases) EXPECT_EQ(Lines(k.bytes), k.lines) << k.name;
}

INSTANTIATE_TEST_SUITE_P(Each, LineScan, testing::Values(Scanner::kGeneric, Scanner::kSse2, Scanner::kAvx2),
                         [](const testing::TestParamInfo<Scanner> &p) {
                           switch (p.param) {
                             case Scanner::kSse2:
                               return std::string("Sse2");
                             case Scanner::kAvx2:
                               return std::string("Avx2");
                             default:
                               return std::string("Generic");
                           }
                         });

}  // namespace
