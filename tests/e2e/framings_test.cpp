// Variable records as transfers write them: descriptor words big- or
// little-endian, counting themselves or not, blocked or not; a length in
// a field of the record; a file header and trailer. The files are written
// here from IBM's definitions of the words and the numbers.
#include <cstdio>
#include <string>
#include <vector>

#include "e2e.h"

namespace {

std::string Bytes(std::initializer_list<int> b) {
  std::string s;
  for (int c : b) s += (char)c;
  return s;
}

// A descriptor word: the length (of what follows, plus count_self's 4)
// in two bytes, high byte first, then two zero bytes; or, little, two
// zero bytes and the length low byte first.
std::string Word(size_t bytes, bool little = false, bool count_self = true) {
  size_t n = bytes + (count_self ? 4 : 0);
  int hi = (int)(n >> 8) & 0xFF, lo = (int)n & 0xFF;
  return little ? Bytes({0, 0, lo, hi}) : Bytes({hi, lo, 0, 0});
}
std::string Framed(const std::string &rec, bool little = false, bool count_self = true) {
  return Word(rec.size(), little, count_self) + rec;
}

// Unsigned numbers in their three usages, ASCII zones (no code page).
std::string Zoned(unsigned long long v, int digits) {
  std::string s(digits, '0');
  for (int i = digits - 1; i >= 0; --i, v /= 10) s[i] = (char)('0' + v % 10);
  return s;
}
// Packed: a nibble a digit, an odd count of them, then the sign nibble
// (F: unsigned, D: minus).
std::string Packed(long long v, int digits, bool is_signed = false) {
  unsigned long long a = v < 0 ? -v : v;
  std::string nibbles = Zoned(a, digits | 1);
  std::string s;
  for (size_t i = 0; i + 1 < nibbles.size(); i += 2) s += (char)((nibbles[i] - '0') << 4 | (nibbles[i + 1] - '0'));
  int sign = !is_signed ? 0xF : v < 0 ? 0xD : 0xC;
  s += (char)((nibbles.back() - '0') << 4 | sign);
  return s;
}
std::string Binary2(unsigned v) { return Bytes({(int)(v >> 8) & 0xFF, (int)v & 0xFF}); }

// Records of the words' copybook: ID, NAME, AMT and bytes past them.
const std::string kWordsBook =
    "       01 R.\n"
    "           05 ID    PIC 9(6).\n"
    "           05 NAME  PIC X(8).\n"
    "           05 AMT   PIC S9(5) COMP-3.\n";

struct Rec {
  std::string bytes, csv;
};

Rec WordsRec(size_t k) {
  long long amt = (long long)(k * 7919 % 199999) - 99999;
  std::string name = "N" + std::to_string(k % 100000);
  name.resize(8, ' ');
  Rec r;
  r.bytes = Zoned(k % 1000000, 6) + name + Packed(amt, 5, true) + std::string(k % 41, 'x');
  r.csv = std::to_string(k % 1000000) + "," + name + "," + std::to_string(amt) + "\r\n";
  return r;
}

class Framings : public E2E {
 protected:
  // The job on in.dat (or standard input, through cat), in CSV to out.txt.
  Ran Go(const std::vector<std::string> &opts, bool pipe = false) {
    s.write("file.ctl", "in.dat\nout.txt\n");
    s.write("pipe.ctl", "-\nout.txt\n");
    std::string cmd = pipe ? "cat in.dat | exec $Q pipe.ctl" : "exec $Q file.ctl";
    for (const std::string &o : opts) cmd += " '" + o + "'";
    return Sh(cmd + " -s --csv");
  }
};

const std::string kKept = "No record was written: OUTPUT FILE out.txt was left as it was.\n";

// One set of records in every form the switches read, each the same CSV.
TEST_F(Framings, EveryWordForm) {
  std::vector<Rec> recs;
  for (size_t k = 1; k <= 40; ++k) recs.push_back(WordsRec(k));
  std::string csv;
  for (const Rec &r : recs) csv += r.csv;
  auto all = [&](bool little, bool count_self) {
    std::string f;
    for (const Rec &r : recs) f += Framed(r.bytes, little, count_self);
    return f;
  };
  // Blocks of up to five records, the block's word counting itself or not.
  auto blocked = [&](bool little, bool rdw_self, bool bdw_self) {
    std::string f;
    for (size_t i = 0; i < recs.size(); i += 5) {
      std::string block;
      for (size_t j = i; j < i + 5 && j < recs.size(); ++j) block += Framed(recs[j].bytes, little, rdw_self);
      f += Framed(block, little, bdw_self);
    }
    return f;
  };
  struct {
    std::string how, file;
    std::vector<std::string> opts;
  } cases[] = {
      {"IBM's", all(false, true), {"--rdw"}},
      {"big named", all(false, true), {"--rdw", "--rdw-endian", "big"}},
      {"little", all(true, true), {"--rdw", "--rdw-endian=little"}},
      {"record alone", all(false, false), {"--rdw", "--rdw-adjust", "4"}},
      {"little, record alone", all(true, false), {"--rdw", "--rdw-endian", "little", "--rdw-adjust", "+4"}},
      {"blocked", blocked(false, true, true), {"--rdw", "--bdw"}},
      {"blocked little", blocked(true, true, true), {"--rdw", "--bdw", "--rdw-endian", "little"}},
      {"block alone", blocked(false, true, false), {"--rdw", "--bdw", "--bdw-adjust", "4"}},
      {"both alone", blocked(false, false, false), {"--rdw", "--bdw", "--bdw-adjust", "4", "--rdw-adjust", "4"}},
  };
  s.write("w.cpy", kWordsBook);
  for (const auto &c : cases) {
    SCOPED_TRACE(c.how);
    s.write("in.dat", c.file);
    std::vector<std::string> opts = c.opts;
    opts.insert(opts.end(), {"--copybook", "w.cpy"});
    for (bool pipe : {false, true}) {
      Ran r = Go(opts, pipe);
      EXPECT_RAN(r, 0, Done(recs.size()), "");
      EXPECT_EQ(s.read("out.txt"), csv);
    }
  }
}

// A file read in the wrong byte order fails at its first word, which says
// which switch reads it; a later bad word is no misreading and says nothing
// more. The first record fails before the output is taken.
TEST_F(Framings, WrongByteOrderIsNamed) {
  const Rec a = WordsRec(1), b = WordsRec(2);
  const size_t na = a.bytes.size() + 4, nb = b.bytes.size() + 4;  // what their words give
  auto hex = [](size_t n) {
    char h[3];
    snprintf(h, sizeof h, "%02X", (unsigned)n);
    return std::string(h);
  };
  const std::string la = "X'0000" + hex(na) + "00'", ba = "X'00" + hex(na) + "0000'", lb = "X'0000" + hex(nb) + "00'";
  const std::string lblock = "X'0000" + hex(na + 4) + "00'";
  struct {
    std::string how, file;
    std::vector<std::string> opts;
    std::string msg, out;
  } cases[] = {
      {"little read big", Framed(a.bytes, true) + Framed(b.bytes, true), {"--rdw"},
       "Bad record 1 at byte 0 of INPUT FILE in.dat: record descriptor word " + la + " does not end in two zero bytes\n" +
           la + " reads as a little-endian word of " + std::to_string(na) + " bytes: --rdw-endian little\n" + kKept,
       "old"},
      {"big read little", Framed(a.bytes) + Framed(b.bytes), {"--rdw", "--rdw-endian", "little"},
       "Bad record 1 at byte 0 of INPUT FILE in.dat: record descriptor word " + ba + " does not begin with two zero bytes\n" +
           ba + " reads as a big-endian word of " + std::to_string(na) + " bytes: --rdw-endian big\n" + kKept,
       "old"},
      {"little blocks read big", Framed(Framed(a.bytes, true), true), {"--rdw", "--bdw"},
       "Bad record 1 at byte 0 of INPUT FILE in.dat: block descriptor word " + lblock + " does not end in two zero bytes\n" +
           lblock + " reads as a little-endian word of " + std::to_string(na + 4) + " bytes: --rdw-endian little\n" + kKept,
       "old"},
      // X'00000000' is 0 either way: no form reads it.
      {"zero", Bytes({0, 0, 0, 0}) + a.bytes, {"--rdw"},
       "Bad record 1 at byte 0 of INPUT FILE in.dat: record descriptor word gives a length of 0, under 4\n" + kKept, "old"},
      {"later", Framed(a.bytes) + Framed(b.bytes, true), {"--rdw"},
       "Bad record 2 at byte " + std::to_string(na) + " of INPUT FILE in.dat: record descriptor word " + lb +
           " does not end in two zero bytes\n",
       a.csv},
      {"adjusted under 4", Bytes({0, 1, 0, 0}) + a.bytes, {"--rdw", "--rdw-adjust", "2"},
       "Bad record 1 at byte 0 of INPUT FILE in.dat: record descriptor word gives a length of 3 with --rdw-adjust 2, "
       "under 4\n" + kKept,
       "old"},
  };
  s.write("w.cpy", kWordsBook);
  for (const auto &c : cases) {
    SCOPED_TRACE(c.how);
    s.write("in.dat", c.file);
    s.write("out.txt", "old");
    std::vector<std::string> opts = c.opts;
    opts.insert(opts.end(), {"--copybook", "w.cpy"});
    Ran r = Go(opts);
    EXPECT_RAN(r, 1, TITLE + c.msg + CLOSING, "");
    EXPECT_EQ(s.read("out.txt"), c.out);
  }
}

// A length field in each usage: the record's bytes, the field's own and
// those before it counted, as many as it says (plus --rdw-adjust).
TEST_F(Framings, LengthFieldOfEveryKind) {
  struct {
    std::string pic;
    std::string (*encode)(unsigned long long);
  } kinds[] = {
      {"PIC 9(4)", [](unsigned long long v) { return Zoned(v, 4); }},
      {"PIC 9(5) COMP-3", [](unsigned long long v) { return Packed((long long)v, 5); }},
      {"PIC S9(4) BINARY", [](unsigned long long v) { return Binary2((unsigned)v); }},
  };
  for (const auto &k : kinds) {
    SCOPED_TRACE(k.pic);
    s.write("l.cpy", "       01 R.\n           05 TAG PIC X(2).\n           05 LEN " + k.pic +
                         ".\n           05 NAME PIC X(8).\n");
    const size_t field = k.encode(0).size();
    for (long long adjust : {0LL, 10LL}) {
      std::string file, csv;
      for (size_t i = 0; i < 30; ++i) {
        std::string name = "NAME" + std::to_string(i);
        name.resize(8, '.');
        const size_t total = 2 + field + 8 + i % 7;  // bytes past NAME are none of the fields
        std::string rec = "T" + std::to_string(i % 10) + k.encode(total - adjust) + name + std::string(i % 7, '#');
        file += rec;
        csv += "T" + std::to_string(i % 10) + "," + std::to_string(total - adjust) + "," + name + "\r\n";
      }
      s.write("in.dat", file);
      Ran r = Go({"--copybook", "l.cpy", "--length-field", "LEN", "--rdw-adjust", std::to_string(adjust)});
      EXPECT_RAN(r, 0, Done(30), "");
      EXPECT_EQ(s.read("out.txt"), csv);
    }
  }
}

// The field is named as the header names it, letter case aside, and
// frames the records whichever fields --fields writes.
TEST_F(Framings, LengthFieldByItsHeaderName) {
  s.write("g.cpy", "       01 R.\n           05 G1.\n              10 LEN PIC 9(4) COMP.\n"
                   "           05 G2.\n              10 LEN PIC 9(4) COMP.\n           05 NAME PIC X(4).\n");
  std::string file, csv;
  for (unsigned i = 0; i < 20; ++i) {
    const unsigned total = 8 + i % 3;
    file += Binary2(99) + Binary2(total) + "N" + std::to_string(100 + i) + std::string(i % 3, '+');
    csv += "N" + std::to_string(100 + i) + "\r\n";
  }
  s.write("in.dat", file);
  for (const char *name : {"G2-LEN", "g2-len"}) {
    Ran r = Go({"--copybook", "g.cpy", "--length-field", name, "--fields", "NAME"});
    EXPECT_RAN(r, 0, Done(20), "");
    EXPECT_EQ(s.read("out.txt"), csv);
  }
  Ran r = Go({"--copybook", "g.cpy", "--length-field", "LEN"});
  EXPECT_RAN(r, 2, TITLE + "The copybook has no field LEN for --length-field\n" + CLOSING, "");
}

// A length that cannot be stops the run with the record and where it
// begins, every record before it written.
TEST_F(Framings, ImpossibleLengths) {
  s.write("l.cpy", "       01 R.\n           05 TAG PIC X(2).\n           05 LEN PIC 9(4).\n           05 NAME PIC X(8).\n");
  const std::string good = "AA" + Zoned(14, 4) + "GOODNAME", line = "AA,14,GOODNAME\r\n";
  const std::string at = std::to_string(2 * good.size());
  struct {
    std::string how, bad;
    std::vector<std::string> opts;
    std::string why;
  } cases[] = {
      {"zero", "BB" + Zoned(0, 4) + "X", {}, "length field LEN gives a length of 0, under the 6 bytes that hold it"},
      {"inside the field", "BB" + Zoned(5, 4), {}, "length field LEN gives a length of 5, under the 6 bytes that hold it"},
      {"no number", "BB12A4", {}, "length field LEN holds no number: X'31324134'"},
      {"past the end", "BB" + Zoned(99, 4) + "SHORT", {}, "length field LEN gives a length of 99, past the end of the file"},
      {"cut short", "BB12", {"--rdw-adjust", "0"}, "length field LEN cut short by the end of the file"},
      {"adjusted", "BB" + Zoned(3, 4) + "NAMENAME", {"--rdw-adjust", "-1"},
       "length field LEN gives a length of 2 with --rdw-adjust -1, under the 6 bytes that hold it"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.how);
    // The last record stands behind the bad one, unless the bad one is cut
    // short by the end.
    const bool last = c.how == "cut short";
    const bool adjusted = c.how == "adjusted";
    const std::string first = adjusted ? "AA" + Zoned(15, 4) + "GOODNAME" : good;
    s.write("in.dat", first + first + c.bad + (last ? "" : good));
    std::vector<std::string> opts = {"--copybook", "l.cpy", "--length-field", "LEN"};
    opts.insert(opts.end(), c.opts.begin(), c.opts.end());
    for (const char *jobs : {"1", "3"}) {
      opts.insert(opts.end(), {"--jobs", jobs});
      Ran r = Go(opts);
      EXPECT_RAN(r, 1, TITLE + "Bad record 3 at byte " + at + " of INPUT FILE in.dat: " + c.why + "\n" + CLOSING, "");
      const std::string written = adjusted ? "AA,15,GOODNAME\r\n" : line;
      EXPECT_EQ(s.read("out.txt"), written + written);
      opts.resize(opts.size() - 2);
    }
  }
}

// A binary length field holds any of its patterns: one past every length
// a record can have is told so, whatever its size.
TEST_F(Framings, LengthsPastAnyRecord) {
  s.write("b.cpy", "       01 R.\n           05 LEN PIC 9(18) COMP.\n           05 T PIC X.\n");
  struct {
    std::string field, why;
  } cases[] = {
      {Bytes({0, 0, 0, 0, 0x80, 0, 0, 0}), "gives a length of 2147483648, past 2147483647"},
      {Bytes({0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}), "gives a length past 2147483647"},
      {Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}), "gives a length past 2147483647"},
  };
  for (const auto &c : cases) {
    s.write("in.dat", Bytes({0, 0, 0, 0, 0, 0, 0, 9}) + "A" + c.field + "B");
    Ran r = Go({"--copybook", "b.cpy", "--length-field", "LEN"});
    EXPECT_RAN(r, 1, TITLE + "Bad record 2 at byte 9 of INPUT FILE in.dat: length field LEN " + c.why + "\n" + CLOSING, "");
    EXPECT_EQ(s.read("out.txt"), "9,A\r\n");
  }
}

// What cannot be read so is refused before anything is touched.
TEST_F(Framings, Refusals) {
  s.write("l.cpy", "       01 R.\n           05 TAG PIC X(2).\n           05 LEN PIC 9(2)V9.\n           05 N PIC X.\n"
                   "           05 G OCCURS 2.\n              10 D PIC 9.\n");
  s.write("in.dat", "AA123X12");
  struct {
    std::vector<std::string> opts;
    std::string out, err;
  } cases[] = {
      {{"--length-field", "LEN"}, "", "Option --length-field needs --copybook\n"},
      {{"--copybook", "l.cpy", "--length-field", "LEN", "--rdw"}, "", "Option --length-field cannot go with --rdw\n"},
      {{"--copybook", "l.cpy", "--length-field", "LEN", "--range", "4-"}, "",
       "Option --length-field takes only a --range that begins at 0\n"},
      {{"--copybook", "l.cpy", "--length-field", "NONE"}, "The copybook has no field NONE for --length-field\n", ""},
      {{"--copybook", "l.cpy", "--length-field", "TAG"}, "Field TAG of the copybook is text; --length-field needs a number\n", ""},
      {{"--copybook", "l.cpy", "--length-field", "LEN"},
       "Field LEN of the copybook has decimal places; --length-field needs a whole number\n", ""},
      {{"--rdw-endian", "little"}, "", "Option --rdw-endian needs --rdw\n"},
      {{"--rdw", "--rdw-endian", "middle"}, "", "Option --rdw-endian needs big or little, not middle\n"},
      {{"--rdw-adjust", "4"}, "", "Option --rdw-adjust needs --rdw or --length-field\n"},
      {{"--rdw", "--rdw-adjust", "4x"}, "",
       "Option --rdw-adjust needs a whole number from -2147483647 to 2147483647, not 4x\n"},
      {{"--rdw", "--bdw-adjust", "4"}, "", "Option --bdw-adjust needs --bdw\n"},
      {{"--skip-head", "-1"}, "", "Option --skip-head needs a count of bytes, not -1\n"},
      {{"--rdw", "--skip-head", "4", "--range", "5-"}, "", "Option --rdw takes only a --range that begins at 0\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.out + c.err);
    s.write("out.txt", "keep me");
    Ran r = Go(c.opts);
    EXPECT_EQ(r.status, 2);
    if (c.err.empty())
      EXPECT_EQ(NoTimes(r.out), TITLE + c.out + CLOSING);
    else
      EXPECT_EQ(r.err, c.err + CLOSING);
    EXPECT_EQ(s.read("out.txt"), "keep me");
  }
  // A tail cannot be found in a pipe.
  s.write("out.txt", "keep me");
  Ran r = Go({"--record", "4", "--skip-tail", "2"}, true);
  EXPECT_RAN(r, 2,
             TITLE + " Failed to open INPUT FILE -\nOption --skip-tail reads a file, not a pipe or a terminal: their end is "
                     "not known\n" + CLOSING,
             "");
  EXPECT_EQ(s.read("out.txt"), "keep me");
}

}  // namespace

namespace {

// A header and a trailer around fixed records, lines and words: the same
// records as the file without them, from a file, and from a pipe where no
// tail is asked; ranges cut anywhere, in the head and the tail too, give
// joined the whole run's output.
TEST_F(Framings, HeadAndTail) {
  const std::string head = "HD\x1AR\n0042", tail = "TRL\n9";  // a Ctrl-Z in a head is one of its bytes
  std::string fixed, lines, words;
  for (int i = 0; i < 50; ++i) {
    std::string rec = "R" + std::to_string(1000 + i) + "abcde";
    fixed += rec;
    lines += rec.substr(0, 3 + i % 5) + "\n";
    words += Framed(rec.substr(0, 1 + i % 9));
  }
  s.write("job.ctl", "in.dat\nout.txt\n1,3\n6,4\n");
  s.write("pipe.ctl", "-\nout.txt\n1,3\n6,4\n");
  struct {
    std::string how, body;
    std::vector<std::string> opts;
  } cases[] = {
      {"fixed", fixed, {"--record", "10"}},
      {"lines", lines, {}},
      {"raw lines", lines, {"--raw"}},
      {"words", words, {"--rdw"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.how);
    auto run = [&](const std::vector<std::string> &more, bool pipe = false) {
      std::string cmd = pipe ? "cat in.dat | exec $Q pipe.ctl -s --csv" : "exec $Q job.ctl -s --csv";
      for (const std::string &o : c.opts) cmd += " " + o;
      for (const std::string &o : more) cmd += " " + o;
      Ran r = Sh(cmd);
      EXPECT_EQ(r.status, 0) << r.out << r.err;
      return s.read("out.txt");
    };
    s.write("in.dat", c.body);
    const std::string whole = run({});
    ASSERT_FALSE(whole.empty());
    s.write("in.dat", head + c.body + tail);
    const std::string skips = "--skip-head " + std::to_string(head.size()) + " --skip-tail " + std::to_string(tail.size());
    EXPECT_EQ(run({skips}), whole);
    EXPECT_EQ(run({skips, "--jobs", "3"}), whole);
    s.write("in.dat", head + c.body);
    EXPECT_EQ(run({"--skip-head", std::to_string(head.size())}, true), whole);
    if (c.how == "words") continue;  // descriptor words are found from the start alone
    s.write("in.dat", head + c.body + tail);
    const size_t size = head.size() + c.body.size() + tail.size();
    const std::vector<size_t> cuts = {0, 3, head.size(), head.size() + 1, head.size() + 37, size / 2, size - tail.size(),
                                      size - 2, size};
    std::string joined;
    for (size_t i = 0; i + 1 < cuts.size(); ++i)
      joined += run({skips, "--range", std::to_string(cuts[i]) + "-" + std::to_string(cuts[i + 1])});
    EXPECT_EQ(joined, whole);
  }
}

// Pieces read by position stop at the tail as at the file's end: fixed
// records and lines over many pieces, the last cut by the tail.
TEST_F(Framings, TailOnThreadsReadingPieces) {
  s.write("job.ctl", "in.dat\nout.txt\n1,12\n");
  std::string fixed, lines;
  for (size_t k = 0; k < 300000; ++k) {  // several MiB: many pieces
    std::string rec = std::to_string(1000000 + k) + "abcde";
    fixed += rec;
    lines += rec.substr(0, 5 + k % 7) + (k % 11 == 0 ? "\r\n" : "\n");
  }
  const std::string head = "HEAD-OF-FILE", tail = "TRAILER-RECORD-9";
  struct {
    std::string how, body;
    std::vector<std::string> opts;
  } cases[] = {{"fixed", fixed + "12345", {"--record", "12"}}, {"lines", lines + "LAST", {}}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.how);
    s.write("in.dat", c.body);
    std::string cmd = "exec $Q job.ctl -s --csv";
    for (const std::string &o : c.opts) cmd += " " + o;
    Ran plain = Sh(cmd + " --jobs 1");
    const std::string whole = s.read("out.txt");
    s.write("in.dat", head + c.body + tail);
    for (const char *jobs : {"1", "8"}) {
      Ran r = Sh(cmd + " --skip-head 12 --skip-tail 16 --jobs " + jobs);
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(NoTimes(r.out), NoTimes(plain.out));
      EXPECT_TRUE(s.read("out.txt") == whole) << jobs;
    }
  }
}

// The tail cuts the last record as the file's end would; the offsets told
// are the file's, and a range's fixed records are numbered from the head.
TEST_F(Framings, SkipsKeepTheFileOffsets) {
  s.write("n.cpy", "       01 R.\n           05 N PIC 9(4).\n");
  const std::string head = "HEAD!", body = "0001000200x30004";  // the third record is bad
  s.write("in.dat", head + body + "TAIL");
  const std::string bad = "Bad zoned decimal in field N of record 3 at byte " + std::to_string(head.size() + 8) +
                          ", bytes 1-4: X'30307833'\n";
  for (std::string range : {"", "0-", "3-", "7-"}) {
    SCOPED_TRACE(range);
    std::vector<std::string> opts = {"--copybook", "n.cpy", "--skip-head", "5", "--skip-tail", "4"};
    if (!range.empty()) opts.insert(opts.end(), {"--range", range});
    Ran r = Go(opts);
    EXPECT_RAN(r, 1, TITLE + bad + CLOSING, "");
    EXPECT_EQ(s.read("out.txt"), range == "7-" ? "2\r\n" : "1\r\n2\r\n");
  }
  // A tail inside the last record leaves it short, which a typed run tells.
  s.write("in.dat", head + "00010002000" + "TAIL");
  Ran r = Go({"--copybook", "n.cpy", "--skip-head", "5", "--skip-tail", "4"});
  EXPECT_RAN(r, 1, TITLE + "Record 3 at byte 13 is 3 bytes; the copybook says 4\n" + CLOSING, "");
  // A bad word after the head, at its offset in the file.
  s.write("in.dat", head + Framed("AB") + Bytes({0, 2, 0, 0}) + "TAIL");
  r = Go({"--rdw", "--skip-head", "5", "--skip-tail", "4"});
  EXPECT_RAN(r, 1,
             TITLE + "Bad record 2 at byte 11 of INPUT FILE in.dat: record descriptor word gives a length of 2, under 4\n" +
                 CLOSING,
             "");
  // A file shorter than its head and tail is not what the switches say.
  for (bool pipe : {false, true}) {
    s.write("out.txt", "old");
    s.write("in.dat", "HEAD");
    std::vector<std::string> opts = {"--record", "2", "--skip-head", "5"};
    if (!pipe) opts.insert(opts.end(), {"--skip-tail", "1"});
    r = Go(opts, pipe);
    const std::string name = pipe ? "-" : "in.dat";
    EXPECT_RAN(r, 1,
               TITLE + "INPUT FILE " + name + " holds 4 bytes, fewer than --skip-head 5 and --skip-tail " + (pipe ? "0" : "1") +
                   " pass over\n" + kKept + CLOSING,
               "");
    EXPECT_EQ(s.read("out.txt"), "old");
  }
}

// Descriptor-word and length-field records on several threads: one reader
// walks them, and the bytes, messages, counts and status are one thread's,
// from a file and from a pipe, also with a bad word or length far in.
class WalkedOnThreads : public Framings {
 protected:
  void Same(const std::vector<std::string> &opts, const std::string &expected_out, int status) {
    Ran one = Go([&] {
      auto o = opts;
      o.insert(o.end(), {"--jobs", "1"});
      return o;
    }());
    const std::string out = s.read("out.txt");
    EXPECT_EQ(one.status, status) << one.out;
    if (!expected_out.empty()) {
      EXPECT_TRUE(out == expected_out) << "one thread's records are not the file's";
    }
    for (bool pipe : {false, true}) {
      for (const char *jobs : {"2", "3", "8"}) {
        SCOPED_TRACE(std::string(pipe ? "a pipe, " : "a file, ") + jobs + " jobs");
        auto o = opts;
        o.insert(o.end(), {"--jobs", jobs});
        Ran r = Go(o, pipe);
        EXPECT_EQ(r.status, one.status);
        std::string msg = one.out;
        if (pipe)
          for (size_t at; (at = msg.find("INPUT FILE in.dat")) != std::string::npos;) msg.replace(at + 11, 6, "-");
        EXPECT_EQ(NoTimes(r.out), NoTimes(msg));
        EXPECT_EQ(r.err, one.err);
        EXPECT_TRUE(s.read("out.txt") == out) << "the records differ from one thread's";
      }
    }
  }
};

TEST_F(WalkedOnThreads, WordsBlocksAndLengthFields) {
  s.write("w.cpy", kWordsBook);
  s.write("l.cpy", "       01 R.\n           05 TAG PIC X(2).\n           05 LEN PIC 9(4) COMP.\n           05 NAME PIC X(8).\n");
  const size_t kRecords = 160000;  // about 6 MB: many blocks
  std::string plain, little, blocked, by_field, csv, field_csv;
  std::string block;
  for (size_t k = 1; k <= kRecords; ++k) {
    const Rec r = WordsRec(k);
    plain += Framed(r.bytes);
    little += Framed(r.bytes, true, false);
    csv += r.csv;
    block += Framed(r.bytes);
    if (k % 37 == 0 || k == kRecords) {
      blocked += Framed(block);
      block.clear();
    }
    std::string name = r.bytes.substr(6, 8);
    std::string rec = "T" + std::to_string(k % 10) + Binary2((unsigned)(12 + k % 50)) + name + std::string(k % 50, '-');
    by_field += rec;
    field_csv += "T" + std::to_string(k % 10) + "," + std::to_string(12 + k % 50) + "," + name + "\r\n";
  }
  s.write("in.dat", plain);
  Same({"--rdw", "--copybook", "w.cpy"}, csv, 0);
  s.write("in.dat", little);
  Same({"--rdw", "--rdw-endian", "little", "--rdw-adjust", "4", "--copybook", "w.cpy"}, csv, 0);
  s.write("in.dat", blocked);
  Same({"--rdw", "--bdw", "--copybook", "w.cpy"}, csv, 0);
  s.write("in.dat", by_field);
  Same({"--length-field", "LEN", "--copybook", "l.cpy"}, field_csv, 0);
  // A range's end just past a block's word: that block's first record
  // begins before it, as one thread reads it.
  s.write("in.dat", blocked);
  size_t end = 0, records = 0;
  while (end < blocked.size() / 2) {
    end += (unsigned char)blocked[end] << 8 | (unsigned char)blocked[end + 1];
    records += 37;
  }
  for (const char *jobs : {"1", "8"}) {
    Ran r = Go({"--rdw", "--bdw", "--copybook", "w.cpy", "--jobs", jobs, "--range", "0-" + std::to_string(end + 2)});
    EXPECT_RAN(r, 0, Done(records + 1), "");
    EXPECT_TRUE(s.read("out.txt") == csv.substr(0, csv.find(WordsRec(records + 2).csv))) << jobs;
  }
  // Output that outgrows its blocks: the rest of a block is built from
  // the middle of a descriptor-word block.
  s.write("in.dat", blocked);
  s.write("file.ctl", "in.dat\nout.txt\n1,17\n1,17\n1,17\n1,17\n1,17\n1,17\n1,17\n1,17\n");
  s.write("pipe.ctl", "-\nout.txt\n1,17\n1,17\n1,17\n1,17\n1,17\n1,17\n1,17\n1,17\n");
  Same({"--rdw", "--bdw", "-d"}, "", 0);
  // A bad word, a bad block word and a bad length, far in.
  size_t cut = plain.size() * 2 / 3;
  size_t at = 0;
  while (at < cut) at += (unsigned char)plain[at] << 8 | (unsigned char)plain[at + 1];
  std::string broken = plain;
  broken[at + 2] = 1;
  s.write("in.dat", broken);
  s.write("file.ctl", "in.dat\nout.txt\n");
  s.write("pipe.ctl", "-\nout.txt\n");
  Same({"--rdw", "--copybook", "w.cpy"}, "", 1);
  broken = blocked;
  broken[blocked.size() / 2] = 1;  // most likely a record's bytes; what it is told as is one thread's
  s.write("in.dat", broken);
  Same({"--rdw", "--bdw", "--copybook", "w.cpy"}, "", 1);
  broken = by_field;
  at = 0;
  cut = by_field.size() * 2 / 3;
  for (size_t k = 1; at < cut; ++k) at += 12 + k % 50;
  broken[at + 2] = broken[at + 3] = 0;  // a length of 0
  s.write("in.dat", broken);
  Same({"--length-field", "LEN", "--copybook", "l.cpy"}, "", 1);
}

}  // namespace
