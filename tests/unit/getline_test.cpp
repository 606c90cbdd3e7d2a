#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>
#include <string>
#include <vector>

#include "fieldlib/fieldlib.h"
#include "support.h"

namespace {

struct Lines {
  std::vector<std::string> lines;
  size_t capacity = 0;
  long long position = 0;
};

// Every line getline gives for the bytes, up to the end of input.
Lines ReadAll(const std::string &bytes) {
  Scratch s;
  s.write("in", bytes);
  std::string name = s.path("in");
  InFile *f = InOpen(name.data(), name.size(), false);
  EXPECT_NE(f, nullptr);
  Lines r;
  size_t size = 2, len = 0;
  unsigned char *buf = (unsigned char *)malloc(size + 1);
  for (;;) {
    buf = getline(buf, &size, f, &len);
    EXPECT_NE(buf, nullptr);
    if (!buf || len == 0) break;
    EXPECT_EQ(buf[len], 0);
    r.lines.emplace_back((const char *)buf, len);
  }
  r.capacity = size;
  r.position = InTell(f);
  free(buf);
  InClose(f);
  return r;
}

using V = std::vector<std::string>;

TEST(Getline, LineRules) {
  struct Case {
    const char *name;
    std::string bytes;
    V lines;
  } cases[] = {
      {"empty lines are skipped", "A\n\n\nB\n", {"A", "B"}},
      {"only line feeds", "\n\n\n", {}},
      {"last line without line feed", "A\nB", {"A", "B"}},
      {"blanks are a line", "   \n", {"   "}},
      {"CR LF reads like LF", "AB\r\nCD\r\n", {"AB", "CD"}},
      {"a lone CR vanishes", "A\rB\n", {"AB"}},
      {"CR-only line ends make one line", "A\rB\rC\r", {"ABC"}},
      {"a line of CRs alone is empty", "\r\r\nX\n", {"X"}},
      {"Ctrl-Z ends the input", "AB\nC\x1A" "D\nE\n", {"AB", "C"}},
      {"Ctrl-Z first", "\x1A" "ABC\n", {}},
      {"NUL is a byte", std::string("A\0B\n\0C\n", 7), {std::string("A\0B", 3), std::string("\0C", 2)}},
      {"0xFF is a byte", "\xFF\xFF\n\xFF", {"\xFF\xFF", "\xFF"}},
  };
  for (const Case &c : cases) EXPECT_EQ(ReadAll(c.bytes).lines, c.lines) << c.name;
}

TEST(Getline, CapacityGrowsByHalf) {
  EXPECT_EQ(ReadAll("A\n").capacity, 3u);
  EXPECT_EQ(ReadAll(std::string(20, 'x') + "\n").capacity, 28u);
  // A short line after a long one keeps the room.
  EXPECT_EQ(ReadAll(std::string(20, 'x') + "\nA\n").capacity, 28u);
}

TEST(Getline, LongLinesPastSixteenBitsAndBlocks) {
  // Past 65535 bytes and across the reader's block boundary.
  std::string big(3 * 1024 * 1024 + 17, 'q');
  big[70000] = 'Z';
  big[1 << 20] = '\r';
  Lines r = ReadAll("a\n" + big + "\nb\n");
  ASSERT_EQ(r.lines.size(), 3u);
  std::string want = big;
  want.erase(1 << 20, 1);
  EXPECT_EQ(r.lines[1], want);
  EXPECT_EQ(r.lines[2], "b");
  EXPECT_GE(r.capacity, want.size() + 2);
}

TEST(Getline, PositionCountsStoredBytes) {
  EXPECT_EQ(ReadAll("AB\r\nCD\r\n").position, 8);
  // The position stops at the Ctrl-Z.
  EXPECT_EQ(ReadAll("AB\r\nCD\x1A\r\nEF").position, 6);
}

TEST(Getline, ReadErrorIsNotEndOfInput) {
  Scratch s;
  std::string dir = s.dir();
  InFile *f = InOpen(dir.data(), dir.size(), false);
  ASSERT_NE(f, nullptr);
  size_t size = 2, len = 0;
  unsigned char *buf = (unsigned char *)malloc(size + 1);
  EXPECT_EQ(getline(buf, &size, f, &len), nullptr);
  EXPECT_TRUE(InError(f));
  EXPECT_EQ(errno, EISDIR);
  free(buf);
  InClose(f);
}

TEST(InOpen, NameRules) {
  Scratch s;
  s.write("Data.Txt", "x\n");
  std::string exact = s.path("Data.Txt"), folded = s.path("DATA.TXT"), nul = s.path("Data.Txt") + std::string(1, '\0');
  InFile *f = InOpen(exact.data(), exact.size(), false);
  EXPECT_NE(f, nullptr);
  InClose(f);
  EXPECT_EQ(InOpen(folded.data(), folded.size(), false), nullptr);
  f = InOpen(folded.data(), folded.size(), true);
  EXPECT_NE(f, nullptr);
  InClose(f);
  EXPECT_EQ(InOpen(nul.data(), nul.size(), true), nullptr);
  EXPECT_EQ(errno, EINVAL);
  // Two entries that match ignoring case: neither is taken.
  s.write("data.txt", "y\n");
  std::string other = s.path("DATA.txt");
  EXPECT_EQ(InOpen(other.data(), other.size(), true), nullptr);
  EXPECT_EQ(errno, ENOENT);
}

}  // namespace

namespace {

// A file cut short between two reads ends where it now ends, and the line
// cut in two is returned as far as it was read.
TEST(Getline, FileThatShrinksBetweenReads) {
  Scratch s;
  std::string rec = "ABCDEFGHIJKLM\r\n";
  std::string big;
  while (big.size() < (3u << 20)) big += rec;
  s.write("in", big);
  std::string name = s.path("in");
  InFile *f = InOpen(name.data(), name.size(), false);
  ASSERT_NE(f, nullptr);
  size_t size = 2, len = 0;
  unsigned char *buf = (unsigned char *)malloc(size + 1);
  buf = getline(buf, &size, f, &len);  // the first block is read
  ASSERT_EQ(std::string((char *)buf, len), "ABCDEFGHIJKLM");
  ASSERT_EQ(truncate(name.c_str(), 100), 0);
  size_t whole = 1, part = 0;
  std::string last;
  for (;;) {
    buf = getline(buf, &size, f, &len);
    ASSERT_NE(buf, nullptr);
    if (len == 0) break;
    last.assign((char *)buf, len);
    (last == "ABCDEFGHIJKLM" ? whole : part) += 1;
  }
  EXPECT_FALSE(InError(f));
  // The block already read holds (1 MiB - 1) / 15 whole records and the
  // head of the next.
  EXPECT_EQ(whole, (size_t)((1 << 20) / 15));
  EXPECT_EQ(part, 1u);
  EXPECT_EQ(last, std::string("ABCDEFGHIJKLM").substr(0, (1 << 20) % 15));
  free(buf);
  InClose(f);
}

}  // namespace
