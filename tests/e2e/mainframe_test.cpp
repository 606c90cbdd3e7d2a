// Mainframe records: a copybook's fields, numbers decoded, bad data told or
// counted, records behind descriptor words.
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "e2e.h"
#include "ebcdic.h"

namespace {

// A copybook of a 21-byte record in the card layout: text, a zoned, a
// packed and a binary number, and FILLER at the end.
const std::string kCopybook =
    "000100 01 CUST-REC.\n"
    "000200     05 CUST-ID      PIC 9(4).\n"
    "000300     05 Name         PIC X(6).\n"
    "000400     05 BALANCE      PIC S9(3)V99.\n"
    "000500     05 AMOUNT       PIC S9(3) COMP-3.\n"
    "000600     05 COUNT-B      PIC S9(4) COMP.\n"
    "000700     05 FILLER       PIC X(2).\n";

std::string Bytes(std::initializer_list<int> b) {
  std::string s;
  for (int c : b) s += (char)c;
  return s;
}

// Three records in ASCII zones: good, zero with a minus, and blanks.
const std::string kRec1 = "0001ALICE 1234E" + Bytes({0x12, 0x3C, 0xFF, 0xFE}) + "zz";
const std::string kRec2 = "0002BOB   0000}" + Bytes({0x00, 0x1D, 0x00, 0x10}) + "zz";
const std::string kRec3 = "    BLANK " + std::string(5, ' ') + Bytes({0, 0, 0, 0}) + "zz";
// A packed field with a bad sign nibble in the second record.
const std::string kBadRec = "0009BAD   00001" + Bytes({0x12, 0x35, 0, 1}) + "zz";
// What a failure of the first record adds: it came before the output was
// taken.
const std::string kKept = "No record was written: OUTPUT FILE out.txt was left as it was.\n";

class Mainframe : public E2E {
 protected:
  Ran Typed(const std::string &input, const std::vector<std::string> &opts, const std::string &fields = "") {
    s.write("cust.cpy", kCopybook);
    std::vector<std::string> args = {"--copybook", "cust.cpy", "-s"};
    args.insert(args.end(), opts.begin(), opts.end());
    return Job(fields, input, args);
  }
};

TEST_F(Mainframe, FieldsOfTheCopybookInEveryForm) {
  const std::string in = kRec1 + kRec2 + kRec3;
  struct {
    std::vector<std::string> opts;
    std::string out;
  } cases[] = {
      {{"--csv", "--header"},
       "CUST-ID,Name,BALANCE,AMOUNT,COUNT-B\r\n1,ALICE ,123.45,123,-2\r\n2,BOB   ,0.00,-1,16\r\n,BLANK ,,,0\r\n"},
      {{"--csv", "--trim"}, "1,ALICE,123.45,123,-2\r\n2,BOB,0.00,-1,16\r\n,BLANK,,,0\r\n"},
      {{"-d", "-a"},
       "\"1\",\"ALICE \",\"123.45\",\"123\",\"-2\",\r\n\"2\",\"BOB   \",\"0.00\",\"-1\",\"16\",\r\n"
       "\"\",\"BLANK \",\"\",\"\",\"0\",\r\n"},
      {{}, "1ALICE 123.45123-2\r\n2BOB   0.00-116\r\nBLANK 0\r\n"},
  };
  for (auto &c : cases) {
    Ran r = Typed(in, c.opts);
    std::string counts = "Field CUST-ID: 1 empty, 0 bad\nField BALANCE: 1 empty, 0 bad\nField AMOUNT: 1 empty, 0 bad\n";
    EXPECT_RAN(r, 0, TITLE + Summary(3) + counts + CLOSING, "");
    EXPECT_EQ(s.read("out.txt"), c.out);
  }
}

// Bad data stops the run with the field, the record and its bytes, the
// records before it out; or the run goes on and counts them.
TEST_F(Mainframe, BadData) {
  const std::string in = kRec1 + kBadRec + kRec2;
  const std::string kBadAt = "Bad packed decimal in field AMOUNT of record 2 at byte " + std::to_string(kRec1.size()) + ", bytes ";
  struct {
    std::vector<std::string> opts;
    int status;
    std::string msg, out;
  } cases[] = {
      {{"--csv"}, 1, kBadAt + "16-17: X'1235'\n", "1,ALICE ,123.45,123,-2\r\n"},
      {{"--csv", "--bad-data", "stop"}, 1, kBadAt + "16-17: X'1235'\n", "1,ALICE ,123.45,123,-2\r\n"},
      {{"--csv", "--bad-data", "empty"}, 0, Summary(3) + "Field AMOUNT: 0 empty, 1 bad\n",
       "1,ALICE ,123.45,123,-2\r\n9,BAD   ,0.01,,1\r\n2,BOB   ,0.00,-1,16\r\n"},
      {{"--csv", "--bad-data=hex"}, 0, Summary(3) + "Field AMOUNT: 0 empty, 1 bad\n",
       "1,ALICE ,123.45,123,-2\r\n9,BAD   ,0.01,X'1235',1\r\n2,BOB   ,0.00,-1,16\r\n"},
      {{"-d", "--bad-data", "hex"}, 0, Summary(3) + "Field AMOUNT: 0 empty, 1 bad\n",
       "\"1\",\"ALICE \",\"123.45\",\"123\",\"-2\"\r\n\"9\",\"BAD   \",\"0.01\",\"X'1235'\",\"1\"\r\n"
       "\"2\",\"BOB   \",\"0.00\",\"-1\",\"16\"\r\n"},
  };
  for (auto &c : cases) {
    Ran r = Typed(in, c.opts);
    EXPECT_RAN(r, c.status, TITLE + c.msg + CLOSING, "");
    EXPECT_EQ(s.read("out.txt"), c.out);
  }
  // Each kind of number that can be bad by its name; a zone that is no
  // digit, a minus on an unsigned field. Every pattern of a binary field
  // is a number.
  s.write("kinds.cpy",
          "       01 R.\n           05 Z PIC 9(3).\n           05 U PIC 9(3) COMP-3.\n           05 B PIC 9(4) BINARY.\n");
  s.write("job.ctl", "in.txt\nout.txt\n");
  struct {
    std::string rec, msg;
  } kinds[] = {
      {"1A3" + Bytes({0x00, 0x1F, 0, 1}), "Bad zoned decimal in field Z of record 1 at byte 0, bytes 1-3: X'314133'\n"},
      {"123" + Bytes({0x00, 0x1D, 0, 1}), "Bad packed decimal in field U of record 1 at byte 0, bytes 4-5: X'001D'\n"},
  };
  // A bad first record is found before the output is taken: a run with
  // the wrong copybook or code page leaves the last good output as it was.
  for (auto &k : kinds) {
    s.write("in.txt", k.rec);
    s.write("out.txt", "old");
    Ran r = Quarnel({"job.ctl", "--copybook", "kinds.cpy", "-s", "--csv"});
    EXPECT_RAN(r, 1, TITLE + k.msg + kKept + CLOSING, "");
    EXPECT_EQ(s.read("out.txt"), "old");
    r = Quarnel({"job.ctl", "--copybook", "kinds.cpy", "-s", "--csv", "--bad-data", "hex", "--header"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(s.read("out.txt").find("X'"), std::string::npos) << k.rec;
  }
}

// A typed run's last record that is short is an error, not a record;
// lines and descriptor words may be shorter, their missing fields empty.
TEST_F(Mainframe, ShortRecords) {
  s.write("out.txt", "old");
  Ran r = Typed(kRec1.substr(0, 20), {"--csv"});
  EXPECT_RAN(r, 1, TITLE + "Record 1 at byte 0 is 20 bytes; the copybook says 21\n" + kKept + CLOSING, "");
  EXPECT_EQ(s.read("out.txt"), "old");

  r = Typed(kRec1 + kRec2.substr(0, 8), {"--csv"});
  EXPECT_RAN(r, 1, TITLE + "Record 2 at byte " + std::to_string(kRec1.size()) + " is 8 bytes; the copybook says 21\n" + CLOSING, "");
  EXPECT_EQ(s.read("out.txt"), "1,ALICE ,123.45,123,-2\r\n");

  r = Typed(kRec1 + "x" + kRec2 + "y" + kRec2.substr(0, 1), {"--csv", "--record", "22"});
  EXPECT_RAN(r, 1, TITLE + "Record 3 at byte " + std::to_string(2 * 22) + " is 1 bytes; --record says 22\n" + CLOSING, "");
  EXPECT_EQ(s.read("out.txt"), "1,ALICE ,123.45,123,-2\r\n2,BOB   ,0.00,-1,16\r\n");

  r = Typed(kRec1 + "\n0003CAROL 00001\n", {"--csv", "--raw"});
  EXPECT_RAN(r, 0, TITLE + Summary(2) + "Field AMOUNT: 1 empty, 0 bad\nField COUNT-B: 1 empty, 0 bad\n" + CLOSING, "");
  EXPECT_EQ(s.read("out.txt"), "1,ALICE ,123.45,123,-2\r\n3,CAROL ,0.01,,\r\n");
}

std::string Rdw(const std::string &rec) { return Bytes({(int)(rec.size() + 4) >> 8, (int)(rec.size() + 4) & 0xFF, 0, 0}) + rec; }

TEST_F(Mainframe, DescriptorWords) {
  const std::string recs = Rdw(kRec1) + Rdw(kRec2.substr(0, 10)) + Rdw("");
  struct {
    std::vector<std::string> opts;
    std::string input;
    int status;
    std::string msg, out;
  } cases[] = {
      {{"--rdw"}, recs, 0,
       Summary(3) +
           "Field CUST-ID: 1 empty, 0 bad\nField BALANCE: 2 empty, 0 bad\nField AMOUNT: 2 empty, 0 bad\n"
           "Field COUNT-B: 2 empty, 0 bad\n",
       // An empty number is NULL to a loader, an empty text "".
       "1,ALICE ,123.45,123,-2\r\n2,BOB   ,,,\r\n,\"\",,,\r\n"},
      {{"--rdw", "--bdw"}, Rdw(Rdw(kRec1) + Rdw(kRec2)) + Rdw(Rdw(kRec1)), 0, Summary(3),
       "1,ALICE ,123.45,123,-2\r\n2,BOB   ,0.00,-1,16\r\n1,ALICE ,123.45,123,-2\r\n"},
      {{"--rdw"}, Rdw(kRec1) + Bytes({0, 3, 0, 0}) + kRec2, 1,
       "Bad record 2 at byte 25 of INPUT FILE in.txt: record descriptor word gives a length of 3, under 4\n",
       "1,ALICE ,123.45,123,-2\r\n"},
      {{"--rdw"}, Rdw(kRec1) + Rdw(kRec2).substr(0, 20), 1,
       "Bad record 2 at byte 25 of INPUT FILE in.txt: record descriptor word gives a length of 25, past the end of the file\n",
       "1,ALICE ,123.45,123,-2\r\n"},
      // A number cut by the record's end has lost its value: bad, not empty.
      {{"--rdw"}, Rdw(kRec1) + Rdw(kRec2.substr(0, 16)), 1,
       "Bad packed decimal in field AMOUNT of record 2 at byte " + std::to_string(Rdw(kRec1).size()) +
           ", bytes 16-17: X'00', cut short by the end of the record\n",
       "1,ALICE ,123.45,123,-2\r\n"},
      {{"--rdw", "--bad-data", "hex"}, Rdw(kRec2.substr(0, 16)) + Rdw(kRec1), 0,
       Summary(2) + "Field AMOUNT: 0 empty, 1 bad\nField COUNT-B: 1 empty, 0 bad\n",
       "2,BOB   ,0.00,X'00',\r\n1,ALICE ,123.45,123,-2\r\n"},
      {{"--rdw", "--bdw"}, Bytes({0x80, 0, 0, 0}) + Rdw(kRec1), 1,
       "Bad record 1 at byte 0 of INPUT FILE in.txt: block descriptor word gives a length of 32768, past 32760\n" + kKept,
       "old"},  // the first record is read before the output is taken
  };
  for (auto &c : cases) {
    s.write("out.txt", "old");
    std::vector<std::string> opts = c.opts;
    opts.push_back("--csv");
    Ran r = Typed(c.input, opts);
    EXPECT_RAN(r, c.status, TITLE + c.msg + CLOSING, "");
    EXPECT_EQ(s.read("out.txt"), c.out);
  }
  // A control file's fields, behind descriptor words.
  s.write("job.ctl", "in.txt\nout.txt\n1,3\n");
  s.write("in.txt", Rdw("ABCDEF") + Rdw("\r\nX"));
  Ran r = Quarnel({"job.ctl", "-s", "--rdw"});
  EXPECT_RAN(r, 0, Done(2), "");
  EXPECT_EQ(s.read("out.txt"), "ABC\r\n\r\nX\r\n");
}

// Where a bad record stands: its number and the byte offset of its first
// byte in the file, the same on one thread, on several reading the file
// or a pipe, and in a range. A range's fixed records are numbered from the
// start of the file; its lines from the range's start, which it says.
class WhereBad : public Mainframe {
 protected:
  struct Run {
    std::string how;
    std::vector<std::string> opts;
    bool pipe;
    unsigned long long from;  // the first byte a range asks for, 0 for none
  };
  // Every way of running the file in.dat, ranges from start on.
  static std::vector<Run> Runs(unsigned long long start, unsigned long long end) {
    const std::string range = std::to_string(start) + "-", closed = range + std::to_string(end);
    return {{"one thread", {"--jobs", "1"}, false, 0},
            {"threads", {"--jobs", "8"}, false, 0},
            {"a pipe", {"--jobs", "8"}, true, 0},
            {"a range from 0", {"--range", "0-", "--jobs", "8"}, false, 0},
            {"range " + range, {"--range", range, "--jobs", "8"}, false, start},
            {"range " + closed, {"--range", closed, "--jobs", "1"}, false, start}};
  }
  Ran Go(const Run &run, const std::vector<std::string> &opts) {
    s.write("cust.cpy", kCopybook);
    s.write("file.ctl", "in.dat\nout.txt\n");
    s.write("pipe.ctl", "-\nout.txt\n");
    std::string cmd = run.pipe ? "cat in.dat | exec $Q pipe.ctl" : "exec $Q file.ctl";
    for (const std::string &o : opts) cmd += " '" + o + "'";
    for (const std::string &o : run.opts) cmd += " '" + o + "'";
    return Sh(cmd + " --copybook cust.cpy -s --csv");
  }
};

const std::string kGoodLine = "1,ALICE ,123.45,123,-2\r\n";

std::string Times(const std::string &text, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) out += text;
  return out;
}

TEST_F(WhereBad, FixedRecords) {
  const size_t kRecords = 100000, kBad = 77777, n = kRec1.size();  // 2 MB: several pieces and blocks
  const unsigned long long start = 50000 * n + 5;  // inside record 50001: the range's first is 50002
  const std::string bad = "Bad packed decimal in field AMOUNT of record " + std::to_string(kBad) + " at byte " +
                          std::to_string((kBad - 1) * n) + ", bytes 16-17: X'1235'\n";
  const std::string shortRec = "Record " + std::to_string(kRecords + 1) + " at byte " + std::to_string(kRecords * n) +
                               " is 8 bytes; the copybook says 21\n";
  struct {
    std::string file, msg;
    size_t before;  // the records before the fault, all good ones
  } files[] = {
      {Times(kRec1, kBad - 1) + kBadRec + Times(kRec1, kRecords - kBad), bad, kBad - 1},
      {Times(kRec1, kRecords) + kRec1.substr(0, 8), shortRec, kRecords},
  };
  for (const auto &f : files) {
    s.write("in.dat", f.file);
    for (const Run &run : Runs(start, f.file.size() + 1)) {
      SCOPED_TRACE(run.how);
      s.write("out.txt", "old");
      Ran r = Go(run, {});
      EXPECT_RAN(r, 1, TITLE + f.msg + CLOSING, "");
      size_t skipped = run.from ? (run.from + n - 1) / n : 0;  // records before the range
      EXPECT_TRUE(s.read("out.txt") == Times(kGoodLine, f.before - skipped));
    }
  }
}

// Lines (--raw) of several lengths, some with an empty line behind them,
// which is no record; the offsets are where each line begins. The bad line
// is short, or longer than a block or a piece, which is read whole apart.
TEST_F(WhereBad, Lines) {
  const size_t kLines = 90000, kBad = 66666;
  for (size_t tail : {0, 1 << 21}) {
    std::string file;
    std::vector<unsigned long long> at(kLines + 1);  // where line k (from 1) begins
    for (size_t k = 1; k <= kLines; ++k) {
      at[k] = file.size();
      file += k == kBad ? kBadRec + std::string(tail, 'x') : kRec1 + std::string(k % 5, 'x');
      file += k % 7 == 0 ? "\n\n" : "\n";
    }
    s.write("in.dat", file);
    const unsigned long long start = at[40000] + 3;  // the range's first line is 40001
    for (const Run &run : Runs(start, at[kBad + 10])) {
      SCOPED_TRACE(run.how + ", a bad line of " + std::to_string(kBadRec.size() + tail) + " bytes");
      s.write("out.txt", "old");
      Ran r = Go(run, {"--raw"});
      const size_t first = run.from ? 40001 : 1;
      const std::string number = run.from ? std::to_string(kBad - first + 1) + " of the range" : std::to_string(kBad);
      EXPECT_RAN(r, 1,
                 TITLE + "Bad packed decimal in field AMOUNT of record " + number + " at byte " + std::to_string(at[kBad]) +
                     ", bytes 16-17: X'1235'\n" + CLOSING,
                 "");
      EXPECT_TRUE(s.read("out.txt") == Times(kGoodLine, kBad - first));  // the bytes past the fields are none of them
    }
  }
}

// Records behind descriptor words, a range of them only from 0: a bad
// value at its record's word, a bad word where it stands.
TEST_F(WhereBad, DescriptorWords) {
  const size_t kRecords = 3000, w = Rdw(kRec1).size();
  const std::string good = Times(Rdw(kRec1), kRecords);
  const std::string before = std::to_string(kRecords + 1) + " at byte " + std::to_string(kRecords * w);
  struct {
    std::vector<std::string> opts;
    std::string file, msg;
  } cases[] = {
      {{"--rdw"}, good + Rdw(kBadRec), "Bad packed decimal in field AMOUNT of record " + before + ", bytes 16-17: X'1235'\n"},
      {{"--rdw"}, good + Bytes({0, 3, 0, 0}) + kRec1,
       "Bad record " + before + " of INPUT FILE in.dat: record descriptor word gives a length of 3, under 4\n"},
      {{"--rdw", "--bdw"}, Rdw(Rdw(kRec1) + Rdw(kBadRec)),
       "Bad packed decimal in field AMOUNT of record 2 at byte " + std::to_string(4 + w) + ", bytes 16-17: X'1235'\n"},
      {{"--rdw", "--bdw"}, Rdw(Rdw(kRec1)) + Bytes({0, 2, 0, 0}),
       "Bad record 2 at byte " + std::to_string(4 + w) + " of INPUT FILE in.dat: block descriptor word gives a length of 2, under 4\n"},
  };
  for (const auto &c : cases) {
    s.write("in.dat", c.file);
    for (const Run &run : Runs(0, c.file.size())) {
      SCOPED_TRACE(run.how + " " + c.msg);
      Ran r = Go(run, c.opts);
      std::string msg = c.msg;
      size_t name = msg.find("in.dat");
      if (run.pipe && name != std::string::npos) msg.replace(name, 6, "-");  // standard input's name
      EXPECT_RAN(r, 1, TITLE + msg + CLOSING, "");
    }
  }
}

// Standard input read part way by another program: the records are this
// run's, counted from where it began, and the bytes the file's.
TEST_F(WhereBad, StandardInputReadPartWay) {
  const size_t n = kRec1.size();
  s.write("in.dat", kRec1 + kRec1 + kRec1 + kBadRec);
  s.write("cust.cpy", kCopybook);
  s.write("pipe.ctl", "-\nout.txt\n");
  for (const char *jobs : {"1", "8"}) {
    Ran r = Sh("{ dd bs=" + std::to_string(n) + " count=1 of=/dev/null status=none; exec $Q pipe.ctl --copybook cust.cpy -s "
               "--csv --jobs " + jobs + "; } < in.dat");
    EXPECT_RAN(r, 1,
               TITLE + "Bad packed decimal in field AMOUNT of record 3 at byte " + std::to_string(3 * n) +
                   ", bytes 16-17: X'1235'\n" + CLOSING,
               "");
    EXPECT_EQ(s.read("out.txt"), Times(kGoodLine, 2));
  }
}

// Ten thousand fields from one copybook, every one in the header and the
// records; the control file's limit of lines is its own.
TEST_F(Mainframe, TenThousandFields) {
  s.write("wide.cpy",
          "       01 WIDE.\n"
          "           05 ROW OCCURS 100.\n"
          "              10 N PIC 9 OCCURS 99.\n"
          "              10 T PIC X.\n");
  s.write("job.ctl", "in.txt\nout.txt\n");
  std::string rec, header, line;
  for (int r = 1; r <= 100; ++r) {
    for (int k = 1; k <= 99; ++k) {
      char digit = (char)('0' + (r * k) % 10);
      rec += digit;
      header += "N_" + std::to_string(r) + "_" + std::to_string(k) + ",";
      line += std::string(1, digit) + ",";
    }
    rec += (char)('a' + r % 26);
    header += "T_" + std::to_string(r) + (r < 100 ? "," : "");
    line += std::string(1, (char)('a' + r % 26)) + (r < 100 ? "," : "");
  }
  s.write("in.txt", rec + rec);
  Ran r = Quarnel({"job.ctl", "--copybook", "wide.cpy", "--csv", "--header", "-s"});
  EXPECT_RAN(r, 0, Done(2), "");
  EXPECT_EQ(s.read("out.txt"), header + "\r\n" + line + "\r\n" + line + "\r\n");
  // One more is refused, with the line of the field past the limit.
  s.write("wide.cpy", "       01 WIDE.\n           05 N PIC 9 OCCURS 10000.\n           05 M PIC 9.\n");
  r = Quarnel({"job.ctl", "--copybook", "wide.cpy", "-s"});
  EXPECT_RAN(r, 2, Refused("COPYBOOK FILE wide.cpy, line 3: more than 10000 fields.\n"), "");
}

// What cannot be run is refused before the output is touched.
TEST_F(Mainframe, Refusals) {
  struct {
    std::vector<std::string> opts;
    std::string copybook, fields;
    std::string msg, err;
  } cases[] = {
      {{}, "000100 01 R.\n000200     05 A PIC X OCCURS 1 TO 3 DEPENDING ON N.\n", "",
       "COPYBOOK FILE cust.cpy, line 2: DEPENDING ON N, but no item N stands before the table.\n", ""},
      {{}, kCopybook, "1,3\n", "The fields come from --copybook: the control file may name only the files.\nERROR in Line(3): 1,3\n", ""},
      {{"--record", "20"}, kCopybook, "", "The copybook's records are 21 bytes; --record 20 is shorter\n", ""},
      {{"--bdw"}, kCopybook, "", "", "Option --bdw needs --rdw\n"},
      {{"--rdw", "--record", "21"}, kCopybook, "", "", "Option --rdw cannot go with --record\n"},
      {{"--rdw", "--raw"}, kCopybook, "", "", "Option --rdw cannot go with --raw\n"},
      {{"--bad-data", "zero"}, kCopybook, "", "", "Option --bad-data needs stop, empty or hex, not zero\n"},
  };
  for (auto &c : cases) {
    s.write("out.txt", "keep me");
    s.write("job.ctl", "in.txt\nout.txt\n" + c.fields);
    s.write("in.txt", kRec1);
    s.write("cust.cpy", c.copybook);
    std::vector<std::string> args = {"job.ctl", "--copybook", "cust.cpy", "-s"};
    args.insert(args.end(), c.opts.begin(), c.opts.end());
    Ran r = Quarnel(args);
    EXPECT_EQ(r.status, 2) << c.msg << c.err;
    if (c.err.empty()) {
      EXPECT_RAN(r, 2, TITLE + c.msg + CLOSING, "");
    } else {
      EXPECT_EQ(r.err, c.err + CLOSING);
    }
    EXPECT_EQ(s.read("out.txt"), "keep me");
  }
  // The copybook is never the output, under any name.
  s.write("job.ctl", "in.txt\n./cust.cpy\n");
  s.write("cust.cpy", kCopybook);
  Ran r = Quarnel({"job.ctl", "--copybook", "cust.cpy", "-s"});
  EXPECT_RAN(r, 2, TITLE + "Layout file and Output file can not have the same name.\n" + CLOSING, "");
  EXPECT_EQ(s.read("cust.cpy"), kCopybook);
  // A copybook that cannot be opened.
  r = Quarnel({"job.ctl", "--copybook", "none.cpy", "-s"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.out.find("Failed to open COPYBOOK FILE none.cpy"), std::string::npos) << r.out;
}

// An EBCDIC file of mixed fields made here from values chosen at random,
// encoded by the rules of the formats, not by the program; every value of
// the CSV is checked against the one chosen.
const std::string kGenCopybook =
    "      * A record of every kind of field.\n"
    "       01 GEN-REC.\n"
    "           05 G-NAME      PIC X(12).\n"
    "           05 G-BAL       PIC S9(7)V99.\n"
    "           05 G-QTY       PIC S9(5) SIGN LEADING SEPARATE.\n"
    "           05 G-AMT       PIC S9(11)V99 COMP-3.\n"
    "           05 G-CNT       PIC 9(5) PACKED-DECIMAL.\n"
    "           05 G-SMALL     PIC S9(4) COMP.\n"
    "           05 G-MID       PIC S9(7)V99 BINARY.\n"
    "           05 G-BIG       PIC 9(18) COMP-4.\n"
    "           05 G-NAT       PIC 9(4) COMP-5.\n"
    "           05 G-CODE      PIC X(2) OCCURS 2.\n"
    "           05 FILLER      PIC X(3).\n";

using ebcdic::Binary;
using ebcdic::Decimal;
using ebcdic::Gen;
using ebcdic::LeadingSeparate;
using ebcdic::Packed;
using ebcdic::Pow10;
using ebcdic::Text;
using ebcdic::Zoned;

// An RFC 4180 reader for the records of the test.
std::vector<std::vector<std::string>> Csv(const std::string &text) {
  std::vector<std::vector<std::string>> rows(1);
  std::string field;
  bool quoted = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (quoted) {
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        field += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        field += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      rows.back().push_back(field);
      field.clear();
    } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      rows.back().push_back(field);
      field.clear();
      rows.emplace_back();
      ++i;
    } else {
      field += c;
    }
  }
  rows.pop_back();  // behind the last line end
  return rows;
}

// A binary field holds what its bytes hold, whatever its usage and
// picture: files from programs compiled with TRUNC(BIN), and from other
// languages, use the whole range. The bytes are two's complement (signed
// picture) or plain (unsigned) big-endian, made here from the values.
TEST_F(Mainframe, BinaryFieldsTheWholeRangeOfTheirBytes) {
  struct {
    std::string pic;  // the picture and usage
    int bytes;
    unsigned long long bits;
    std::string want;
  } cases[] = {
      {"S9(4) COMP", 2, 0x8000, "-32768"},
      {"S9(4) COMP", 2, 0x7FFF, "32767"},
      {"9(4) COMP", 2, 0xFFFF, "65535"},
      {"S99V99 COMP-4", 2, 0x8000, "-327.68"},
      {"S9(9) COMP-4", 4, 0x7FFFFFFF, "2147483647"},
      {"9(5) BINARY", 4, 0xFFFFFFFF, "4294967295"},
      {"9(18) BINARY", 8, ~0ULL, "18446744073709551615"},
      {"S9(18) COMPUTATIONAL", 8, 1ULL << 63, "-9223372036854775808"},
      {"S9(16)V99 COMP", 8, 1ULL << 63, "-92233720368547758.08"},
      {"S9(4) COMP-5", 2, 0x8000, "-32768"},
  };
  s.write("job.ctl", "in.txt\nout.txt\n");
  for (const auto &c : cases) {
    SCOPED_TRACE(c.pic);
    s.write("bin.cpy", "       01 R.\n           05 N PIC " + c.pic + ".\n           05 T PIC X.\n");
    // The first record is read before the output is opened, the second on
    // the way.
    s.write("in.txt", Binary(c.bits, c.bytes) + "a" + Binary(c.bits, c.bytes) + "b");
    s.write("out.txt", "old");
    Ran r = Quarnel({"job.ctl", "--copybook", "bin.cpy", "-s", "--csv"});
    EXPECT_RAN(r, 0, Done(2), "");
    EXPECT_EQ(s.read("out.txt"), c.want + ",a\r\n" + c.want + ",b\r\n");
  }
}

TEST_F(Mainframe, GeneratedEbcdicFileValueForValue) {
  const unsigned long long seed = std::random_device()();
  Gen g(seed);
  const int kRecords = 2000;
  std::string file;
  std::vector<std::vector<std::string>> want = {
      {"G-NAME", "G-BAL", "G-QTY", "G-AMT", "G-CNT", "G-SMALL", "G-MID", "G-BIG", "G-NAT", "G-CODE_1", "G-CODE_2"}};
  for (int r = 0; r < kRecords; ++r) {
    std::vector<std::string> row(11);
    std::string rec = Text(12, g, &row[0]);
    long long bal = g.Value(-(Pow10(9) - 1), Pow10(9) - 1);
    rec += Zoned(bal, 9, g);
    row[1] = Decimal(bal, 2);
    long long qty = g.Value(-99999, 99999);
    rec += LeadingSeparate(qty, 5);
    row[2] = Decimal(qty, 0);
    long long amt = g.Value(-(Pow10(13) - 1), Pow10(13) - 1);
    rec += Packed(amt, 13, true, g);
    row[3] = Decimal(amt, 2);
    long long cnt = g.Value(0, 99999);
    rec += Packed(cnt, 5, false, g);
    row[4] = Decimal(cnt, 0);
    // Binary fields: the whole range of their bytes, past the picture's
    // digits too.
    long long small = g.Value(-32768, 32767);
    rec += Binary((unsigned long long)small, 2);
    row[5] = Decimal(small, 0);
    long long mid = g.Value(INT32_MIN, INT32_MAX);
    rec += Binary((unsigned long long)mid, 4);
    row[6] = Decimal(mid, 2);
    unsigned long long big = g.Below(4) == 0 ? ~0ULL - g.Below(2) : g.Below(2) ? g.rng() : g.Below((unsigned long long)Pow10(18));
    rec += Binary(big, 8);
    row[7] = std::to_string(big);
    long long nat = g.Value(0, 65535);  // COMP-5: the whole of two bytes
    rec += Binary((unsigned long long)nat, 2);
    row[8] = Decimal(nat, 0);
    rec += Text(2, g, &row[9]);
    rec += Text(2, g, &row[10]);
    std::string filler;
    rec += Text(3, g, &filler);
    ASSERT_EQ(rec.size(), 60u);
    file += rec;
    want.push_back(row);
  }
  s.write("gen.cpy", kGenCopybook);
  s.write("job.ctl", "in.bin\nout.csv\n");
  s.write("in.bin", file);
  Ran r = Quarnel({"job.ctl", "--copybook", "gen.cpy", "--code-page", "037", "--csv", "--header", "-s"});
  SCOPED_TRACE("seed " + std::to_string(seed));
  EXPECT_RAN(r, 0, Done(kRecords), "");
  std::vector<std::vector<std::string>> got = Csv(s.read("out.csv"));
  ASSERT_EQ(got.size(), want.size()) << "seed " << seed;
  for (size_t i = 0; i < want.size(); ++i)
    for (size_t k = 0; k < want[i].size(); ++k)
      ASSERT_EQ(got[i].at(k), want[i][k]) << "record " << i << " field " << want[0][k] << ", seed " << seed;
}

// A first record that is not what the copybook or its descriptor word says
// fails before the output is taken: an existing output keeps every byte, a
// new one is not made, standard output gets nothing, and the message says
// so, on one thread or many. A later record's failure has written the
// records before it, and says nothing of the kind.
TEST_F(Mainframe, AFailedFirstRecordSaysTheOutputIsAsItWas) {
  const std::string old = std::string("old\r\nbytes") + '\0' + "\xFF no newline";
  struct {
    const char *what;
    std::vector<std::string> opts;
    std::string input, told;  // the start of the fault's line
  } cases[] = {
      {"bad value", {}, kBadRec + kRec1, "Bad packed decimal in field AMOUNT of record 1 at byte 0,"},
      {"short record", {}, kRec1.substr(0, 20), "Record 1 at byte 0 is 20 bytes"},
      {"short record by --record", {"--record", "22"}, kRec1.substr(0, 21), "Record 1 at byte 0 is 21 bytes"},
      {"broken descriptor word", {"--rdw"}, Bytes({0, 2, 0, 0}) + kRec1, "Bad record 1 at byte 0 of INPUT FILE in.txt:"},
      {"descriptor word past the end", {"--rdw"}, Rdw(kRec1).substr(0, 10), "Bad record 1 at byte 0 of INPUT FILE in.txt:"},
      {"broken block word", {"--rdw", "--bdw"}, Bytes({0, 1, 0, 0}) + Rdw(kRec1), "Bad record 1 at byte 0 of INPUT FILE in.txt:"},
  };
  // The message: the title, the fault's one line, what became of the output.
  auto failed = [](const Ran &r, const std::string &told, const std::string &kept) {
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out.rfind(TITLE + told, 0), 0u) << r.out;
    const std::string tail = kept + CLOSING;
    ASSERT_GE(r.out.size(), TITLE.size() + tail.size());
    EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail);
    std::string fault = r.out.substr(TITLE.size(), r.out.size() - TITLE.size() - tail.size());
    EXPECT_EQ(fault.find('\n'), fault.size() - 1) << "one line: " << fault;
  };
  s.write("cust.cpy", kCopybook);
  s.write("job.ctl", "in.txt\nout.txt\n");
  for (auto &c : cases) {
    s.write("in.txt", c.input);
    for (auto jobs : {std::vector<std::string>{}, {"--jobs", "1"}, {"--jobs", "4"}}) {
      SCOPED_TRACE(std::string(c.what) + " " + testing::PrintToString(jobs));
      std::vector<std::string> args = {"job.ctl", "--copybook", "cust.cpy", "-s", "--csv", "--header"};
      args.insert(args.end(), c.opts.begin(), c.opts.end());
      args.insert(args.end(), jobs.begin(), jobs.end());
      s.write("out.txt", old);
      Ran r = Quarnel(args);
      failed(r, c.told, kKept);
      EXPECT_EQ(s.read("out.txt"), old);
      ASSERT_EQ(std::remove(s.path("out.txt").c_str()), 0);
      r = Quarnel(args);
      failed(r, c.told, "No record was written: OUTPUT FILE out.txt was not created.\n");
      EXPECT_FALSE(s.exists("out.txt"));
      args.insert(args.end(), {"--output", "-"});
      r = Quarnel(args);
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.out, "");
      r.out = r.err;
      failed(r, c.told, "No record was written to standard output.\n");
    }
  }
  // The second record: the first is written, and told as such.
  s.write("in.txt", kRec1 + kBadRec);
  s.write("out.txt", old);
  Ran r = Quarnel({"job.ctl", "--copybook", "cust.cpy", "-s", "--csv"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out.find("No record was written"), std::string::npos) << r.out;
  EXPECT_EQ(s.read("out.txt"), "1,ALICE ,123.45,123,-2\r\n");
}

}  // namespace
