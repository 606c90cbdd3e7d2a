/*
 * Checks the records that records::getline takes from an input file in text, raw, fixed-length and
 * descriptor-word modes, and how plat::InOpen matches file names. Two helpers write a case's bytes
 * to a file, open it and call getline until it reports something other than a line; one also
 * returns the buffer's capacity and the file position, the other the text of a framing fault. The
 * buffer and its size pass through each call, so a caller must keep the pointer it gets back, free
 * it and close the file.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "records/getline.h"
#include "support.h"
#include "unit.h"

using plat::InMode;

namespace {

struct Lines {
  std::vector<std::string> lines;
  size_t capacity = 0;
  long long position = 0;
};

// Every line getline gives for the bytes, up to the end of input, each
// stored up to limit bytes.
Lines ReadAll(const std::string &bytes, InMode mode = InMode::kText, unsigned long long reclen = 0,
              size_t limit = SIZE_MAX) {
  Scratch s;
  s.write("in", bytes);
  plat::InFile *f = OpenIn(s.path("in"), mode, reclen);
  EXPECT_NE(f, nullptr);
  Lines r;
  // Starting at 2 makes all but the shortest lines grow the buffer, and the capacities
  // CapacityGrowsByHalf expects are counted from it. The allocation is one byte larger than size
  // says.
  size_t size = 2, len = 0;
  unsigned char *buf = (unsigned char *)malloc(size + 1);
  for (;;) {
    records::Got got;
    // The call may move the buffer and raise size, so the old pointer is dead once it returns.
    buf = records::getline(buf, &size, f, limit, &len, &got);
    if (got != records::Got::kLine) {
      EXPECT_EQ(got, records::Got::kEnd);
      break;
    }
    // The terminator is not part of len. A line may hold NULs of its own, so the copy below goes
    // by length.
    EXPECT_EQ(buf[len], 0);
    r.lines.emplace_back((const char *)buf, len);
  }
  r.capacity = size;
  // The position has to be asked for while the file is still open.
  r.position = plat::InTell(f);
  free(buf);
  plat::InClose(f);
  return r;
}

using V = std::vector<std::string>;

// Bytes holding a NUL are given with their length, since a plain literal would end at the NUL.
// Literals are split after \x1A because a following A to F would be read as another hex digit.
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

// Raw mode still splits at LF and skips empty lines, but drops no CR and does not stop at Ctrl-Z.
// Fixed-length records have no line rules at all: two line feeds make a record of 2.
TEST(Getline, RawAndFixedLengthRecords) {
  struct Case {
    const char *name;
    InMode mode;
    unsigned long long reclen;
    std::string bytes;
    V lines;
  } cases[] = {
      {"raw: CR and Ctrl-Z are bytes", InMode::kRaw, 0, "A\rB\x1A" "C\r\n\nD", {"A\rB\x1A" "C\r", "D"}},
      {"raw: empty lines still skipped", InMode::kRaw, 0, "\n\nX\n\n", {"X"}},
      {"records of 3", InMode::kRecord, 3, "ABCDEF", {"ABC", "DEF"}},
      {"a shorter last record", InMode::kRecord, 3, "ABCDEFG", {"ABC", "DEF", "G"}},
      {"every byte counts", InMode::kRecord, 2, std::string("\n\n\0\0\r\x1A", 6), {"\n\n", std::string(2, '\0'), "\r\x1A"}},
      {"longer than the file", InMode::kRecord, 100, "ABC", {"ABC"}},
      {"nothing at all", InMode::kRecord, 4, "", {}},
  };
  for (const Case &c : cases) EXPECT_EQ(ReadAll(c.bytes, c.mode, c.reclen).lines, c.lines) << c.name;
  // A record larger than the reader's block, its tail read past.
  std::string big(3 * 1024 * 1024 + 5, 'r');
  // The marked ends show that a record begins at its first byte and, when kept whole, reaches its
  // last. With limit 2 the tail is dropped, and "xy" comes out right only if the skip ends exactly
  // at the record's end.
  big[0] = 'A';
  big[big.size() - 1] = 'Z';
  EXPECT_EQ(ReadAll(big + "xy", InMode::kRecord, big.size(), 2).lines, (V{"Ar", "xy"}));
  EXPECT_EQ(ReadAll(big + "xy", InMode::kRecord, big.size()).lines, (V{big, "xy"}));
}

// Only as much of a line as some field can reach is kept; the rest is read
// past, and still counts.
TEST(Getline, LinesBeyondTheLimitAreReadPast) {
  // The limit counts stored bytes, after CRs are dropped: "AB\rCDE" at limit 3 gives "ABC".
  // Whether a line is empty depends on what was read, not on what was stored, so at limit 0 "ABC"
  // still counts as a record while CRs alone do not.
  struct Case {
    const char *name;
    std::string bytes;
    size_t limit;
    V lines;
  } cases[] = {
      {"cut at the limit", "ABCDEFG\nHI\n", 3, {"ABC", "HI"}},
      {"CR LF and inner CRs", "AB\rCDE\r\nXY\r\n", 3, {"ABC", "XY"}},
      {"limit 0: a line is still a record", "ABC\n\nD\n", 0, {"", ""}},
      {"limit 0: CRs alone are no line", "\r\r\n\rX\n", 0, {""}},
      {"a last line without line end", "ABCDEF", 2, {"AB"}},
  };
  for (const Case &c : cases) EXPECT_EQ(ReadAll(c.bytes, InMode::kText, 0, c.limit).lines, c.lines) << c.name;

  std::string big = "xx\n" + std::string(5 * 1024 * 1024, 'L') + "\r\nyy\n";
  Lines r = ReadAll(big, InMode::kText, 0, 4);
  EXPECT_EQ(r.lines, (V{"xx", "LLLL", "yy"}));
  // The 5 MiB that were not stored still move the position to the end of the file.
  EXPECT_EQ(r.position, (long long)big.size());
  // The buffer follows the limit, not the line: four stored bytes need only a few steps up from 2,
  // the last of them below 10 being 9.
  EXPECT_LT(r.capacity, 10u);
}

TEST(Getline, CapacityGrowsByHalf) {
  EXPECT_EQ(ReadAll("A\n").capacity, 3u);
  // Each step adds half, rounded down: 2, 3, 4, 6, 9, 13, 19, 28. The first of these that can hold
  // 20 bytes is 28.
  EXPECT_EQ(ReadAll(std::string(20, 'x') + "\n").capacity, 28u);
  // A short line after a long one keeps the room.
  EXPECT_EQ(ReadAll(std::string(20, 'x') + "\nA\n").capacity, 28u);
}

TEST(Getline, LongLinesPastSixteenBitsAndBlocks) {
  // Past 65535 bytes and across the reader's block boundary.
  std::string big(3 * 1024 * 1024 + 17, 'q');
  // The Z sits past 65535, so a length or index cut to 16 bits would misplace it. The lone CR
  // comes just after the first 1 MiB block, as "a\n" goes in front, and must vanish there too,
  // leaving the line one byte shorter.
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
  // Four bytes a line make 8: the CR and LF missing from the lines still count.
  EXPECT_EQ(ReadAll("AB\r\nCD\r\n").position, 8);
  // The position stops at the Ctrl-Z.
  EXPECT_EQ(ReadAll("AB\r\nCD\x1A\r\nEF").position, 6);
}

TEST(Getline, ReadErrorIsNotEndOfInput) {
  Scratch s;
  // On Linux a directory can be opened for reading, but reading it fails with EISDIR, which gives
  // a read error on demand.
  plat::InFile *f = OpenIn(s.dir());
  ASSERT_NE(f, nullptr);
  EXPECT_FALSE(records::InFirstRead(f));
  EXPECT_EQ(errno, EISDIR);
  size_t size = 2, len = 0;
  unsigned char *buf = (unsigned char *)malloc(size + 1);
  records::Got got;
  // The error the first read met must still be there for getline, with its errno, and must not
  // turn into a quiet end of input.
  buf = records::getline(buf, &size, f, SIZE_MAX, &len, &got);
  EXPECT_EQ(got, records::Got::kReadError);
  EXPECT_EQ(errno, EISDIR);
  free(buf);
  plat::InClose(f);
}

// The last argument of InOpen allows a match that ignores case. This needs a file system that
// tells case apart, as Data.Txt and data.txt must exist side by side.
TEST(InOpen, NameRules) {
  Scratch s;
  s.write("Data.Txt", "x\n");
  std::string exact = s.path("Data.Txt"), folded = s.path("DATA.TXT"), nul = s.path("Data.Txt") + std::string(1, '\0');
  plat::InFile *f = plat::InNew(InMode::kText, 0);
  EXPECT_TRUE(plat::InOpen(f, exact.data(), exact.size(), false));
  plat::InClose(f);
  f = plat::InNew(InMode::kText, 0);
  EXPECT_FALSE(plat::InOpen(f, folded.data(), folded.size(), false));
  // The same InFile is tried again: a failed open leaves it fit for another attempt, and InClose
  // also takes one that never opened, as at the end of this test.
  EXPECT_TRUE(plat::InOpen(f, folded.data(), folded.size(), true));
  plat::InClose(f);
  f = plat::InNew(InMode::kText, 0);
  // The name goes in with its size, so the NUL is seen and refused. Passed on as a C string it
  // would end early and open Data.Txt.
  EXPECT_FALSE(plat::InOpen(f, nul.data(), nul.size(), true));
  EXPECT_EQ(errno, EINVAL);
  // Two entries that match ignoring case: neither is taken.
  s.write("data.txt", "y\n");
  std::string other = s.path("DATA.txt");
  EXPECT_FALSE(plat::InOpen(f, other.data(), other.size(), true));
  EXPECT_EQ(errno, ENOENT);
  plat::InClose(f);
}

// A file cut short between two reads ends where it now ends, and the line
// cut in two is returned as far as it was read.
TEST(Getline, FileThatShrinksBetweenReads) {
  Scratch s;
  std::string rec = "ABCDEFGHIJKLM\r\n";
  std::string big;
  while (big.size() < (3u << 20)) big += rec;
  s.write("in", big);
  plat::InFile *f = OpenIn(s.path("in"));
  ASSERT_NE(f, nullptr);
  size_t size = 2, len = 0;
  unsigned char *buf = (unsigned char *)malloc(size + 1);
  records::Got got;
  buf = records::getline(buf, &size, f, SIZE_MAX, &len, &got);  // the first block is read
  ASSERT_EQ(std::string((char *)buf, len), "ABCDEFGHIJKLM");
  // The new end, 100, lies far before the 1 MiB already read, so the next read finds nothing more.
  ASSERT_EQ(truncate(s.path("in").c_str(), 100), 0);
  // The line read before the cut is already counted as whole.
  size_t whole = 1, part = 0;
  std::string last;
  for (;;) {
    buf = records::getline(buf, &size, f, SIZE_MAX, &len, &got);
    if (got == records::Got::kEnd) break;
    ASSERT_EQ(got, records::Got::kLine);
    last.assign((char *)buf, len);
    (last == "ABCDEFGHIJKLM" ? whole : part) += 1;
  }
  // The block already read holds (1 MiB - 1) / 15 whole records and the
  // head of the next.
  EXPECT_EQ(whole, (size_t)((1 << 20) / 15));
  EXPECT_EQ(part, 1u);
  // 1048576 is 69905 * 15 + 1, so the block ends one byte into a record and the last line is "A".
  EXPECT_EQ(last, std::string("ABCDEFGHIJKLM").substr(0, (1 << 20) % 15));
  free(buf);
  plat::InClose(f);
}

}  // namespace

namespace {

// A record descriptor word (or a block's) for a record of n bytes.
std::string Word(size_t n) {
  // The length includes the word's own 4 bytes and is stored high byte first: 3 bytes of data give
  // 00 07 00 00. It has 16 bits, so n may be at most 65531.
  size_t len = n + 4;
  return std::string{(char)(len >> 8), (char)(len & 0xFF), 0, 0};
}
std::string Rdw(const std::string &rec) { return Word(rec.size()) + rec; }
// A block's length covers the words of its records too: "AB" and "C" take 6 + 5 bytes, and with
// its own word the block gives 15.
std::string Block(const std::string &recs) { return Word(recs.size()) + recs; }

struct Framed {
  V records;
  std::string fault;  // "at N: what", or empty when the input ended well
};

// Records read before a fault are kept, so a case can check both what came through and where it
// stopped.
Framed ReadFramed(const std::string &bytes, InMode mode, size_t limit = SIZE_MAX) {
  Scratch s;
  s.write("in", bytes);
  plat::InFile *f = OpenIn(s.path("in"), mode);
  EXPECT_NE(f, nullptr);
  Framed r;
  size_t size = 2, len = 0;
  unsigned char *buf = (unsigned char *)malloc(size + 1);
  for (;;) {
    records::Got got;
    buf = records::getline(buf, &size, f, limit, &len, &got);
    // The fault is copied into a string while the file is open; the check below then ends the
    // loop, as a bad frame is no line.
    if (got == records::Got::kBadFrame) {
      long long at = -1;
      const char *what = records::InFrameFault(f, &at);
      r.fault = "at " + std::to_string(at) + ": " + what;
    }
    if (got != records::Got::kLine) break;
    r.records.emplace_back((const char *)buf, len);
  }
  free(buf);
  plat::InClose(f);
  return r;
}

}  // namespace

TEST(Getline, DescriptorWords) {
  const std::string big(32756, 'b');  // the longest record: 32760 with its word
  // Offsets in the faults count from the start of the file: Rdw("AB") takes 6 bytes, so a bad word
  // after it is "at 6". In the block cut short, 4 + 6 + 6 bytes are cut to 10, which leaves the
  // first record whole and 6 bytes missing.
  struct Case {
    const char *name;
    InMode mode;
    std::string bytes;
    V records;
    std::string fault;
  } cases[] = {
      {"records of any length", InMode::kRdw, Rdw("ABC") + Rdw("\n\r\x1A") + Rdw("DEFGH"), {"ABC", "\n\r\x1A", "DEFGH"}, ""},
      {"an empty record is a record", InMode::kRdw, Rdw("") + Rdw("X"), {"", "X"}, ""},
      {"the longest record", InMode::kRdw, Rdw(big), {big}, ""},
      {"nothing at all", InMode::kRdw, "", {}, ""},
      {"blocks of records", InMode::kRdwBlocked, Block(Rdw("AB") + Rdw("C")) + Block(Rdw("DEF")), {"AB", "C", "DEF"}, ""},
      {"an empty block", InMode::kRdwBlocked, Block("") + Block(Rdw("Q")), {"Q"}, ""},
      {"under 4", InMode::kRdw, Rdw("AB") + std::string("\0\3\0\0", 4) + "xyz", {"AB"},
       "at 6: record descriptor word gives a length of 3, under 4"},
      {"past 32760", InMode::kRdw, Rdw("A") + Rdw(big + "x"), {"A"}, "at 5: record descriptor word gives a length of 32761, past 32760"},
      {"past the end of the file", InMode::kRdw, Rdw("AB") + Word(10) + "short", {"AB"},
       "at 6: record descriptor word gives a length of 14, past the end of the file"},
      {"a word cut short", InMode::kRdw, Rdw("AB") + std::string("\0", 1), {"AB"},
       "at 6: record descriptor word cut short by the end of the file"},
      {"no zero bytes", InMode::kRdw, Rdw("AB") + std::string("\0\5\1\0", 4) + "X", {"AB"},
       "at 6: record descriptor word X'00050100' does not end in two zero bytes"},
      {"a block past 32760", InMode::kRdwBlocked, std::string("\x7F\xF9\0\0", 4) + Rdw("A"), {},
       "at 0: block descriptor word gives a length of 32761, past 32760"},
      {"a record past its block", InMode::kRdwBlocked, std::string("\0\x09\0\0", 4) + Rdw("AB"),
       {}, "at 4: record descriptor word gives a length of 6, past the end of its block 5 bytes on"},
      {"a block cut short", InMode::kRdwBlocked, Block(Rdw("AB") + Rdw("CD")).substr(0, 10), {"AB"},
       "at 10: block cut short by the end of the file, 6 bytes before its end"},
      {"too little left in a block", InMode::kRdwBlocked, Block(Rdw("AB") + "xy"), {"AB"},
       "at 10: block ends 2 bytes on, too few for a record descriptor word"},
  };
  for (const Case &c : cases) {
    Framed r = ReadFramed(c.bytes, c.mode);
    EXPECT_EQ(r.records, c.records) << c.name;
    EXPECT_EQ(r.fault, c.fault) << c.name;
  }
  // Records across the reader's block, cut to what the fields reach.
  std::string many;
  V want;
  // The 200 records make about 2 MB, so one of them crosses the 1 MiB block. Each is one byte
  // longer than the last, and a skip of the wrong length would take data for the next descriptor
  // word.
  for (int i = 0; i < 200; ++i) {
    std::string rec(10000 + i, (char)('a' + i % 26));
    many += Rdw(rec);
    want.push_back(rec.substr(0, 3));
  }
  EXPECT_EQ(ReadFramed(many, InMode::kRdw, 3).records, want);
}
