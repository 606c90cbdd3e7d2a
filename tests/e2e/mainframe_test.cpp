// Mainframe records: a copybook's fields, numbers decoded, bad data told or
// counted, records behind descriptor words.
#include <string>
#include <vector>

#include "e2e.h"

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
  struct {
    std::vector<std::string> opts;
    int status;
    std::string msg, out;
  } cases[] = {
      {{"--csv"}, 1, "Bad packed decimal in field AMOUNT of record 2, bytes 16-17: X'1235'\n", "1,ALICE ,123.45,123,-2\r\n"},
      {{"--csv", "--bad-data", "stop"}, 1, "Bad packed decimal in field AMOUNT of record 2, bytes 16-17: X'1235'\n",
       "1,ALICE ,123.45,123,-2\r\n"},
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
  // Each kind of number by its name; a zone that is no digit, a minus on
  // an unsigned field.
  s.write("kinds.cpy",
          "       01 R.\n           05 Z PIC 9(3).\n           05 U PIC 9(3) COMP-3.\n           05 B PIC 9(4) BINARY.\n");
  s.write("job.ctl", "in.txt\nout.txt\n");
  struct {
    std::string rec, msg;
  } kinds[] = {
      {"1A3" + Bytes({0x00, 0x1F, 0, 1}), "Bad zoned decimal in field Z of record 1, bytes 1-3: X'314133'\n"},
      {"123" + Bytes({0x00, 0x1D, 0, 1}), "Bad packed decimal in field U of record 1, bytes 4-5: X'001D'\n"},
      {"123" + Bytes({0x00, 0x1F, 0x27, 0x10}), "Bad binary number in field B of record 1, bytes 6-7: X'2710'\n"},
  };
  for (auto &k : kinds) {
    s.write("in.txt", k.rec);
    Ran r = Quarnel({"job.ctl", "--copybook", "kinds.cpy", "-s", "--csv"});
    EXPECT_RAN(r, 1, TITLE + k.msg + CLOSING, "");
    EXPECT_EQ(s.read("out.txt"), "");
  }
}

// A typed run's last record that is short is an error, not a record;
// lines and descriptor words may be shorter, their missing fields empty.
TEST_F(Mainframe, ShortRecords) {
  Ran r = Typed(kRec1 + kRec2.substr(0, 8), {"--csv"});
  EXPECT_RAN(r, 1, TITLE + "Record 2 is 8 bytes; the copybook says 21\n" + CLOSING, "");
  EXPECT_EQ(s.read("out.txt"), "1,ALICE ,123.45,123,-2\r\n");

  r = Typed(kRec1 + "x" + kRec2 + "y" + kRec2.substr(0, 1), {"--csv", "--record", "22"});
  EXPECT_RAN(r, 1, TITLE + "Record 3 is 1 bytes; --record says 22\n" + CLOSING, "");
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
       "1,ALICE ,123.45,123,-2\r\n2,BOB   ,,,\r\n,,,,\r\n"},
      {{"--rdw", "--bdw"}, Rdw(Rdw(kRec1) + Rdw(kRec2)) + Rdw(Rdw(kRec1)), 0, Summary(3),
       "1,ALICE ,123.45,123,-2\r\n2,BOB   ,0.00,-1,16\r\n1,ALICE ,123.45,123,-2\r\n"},
      {{"--rdw"}, Rdw(kRec1) + Bytes({0, 3, 0, 0}) + kRec2, 1,
       "Bad record 2 at byte 25 of INPUT FILE in.txt: record descriptor word gives a length of 3, under 4\n",
       "1,ALICE ,123.45,123,-2\r\n"},
      {{"--rdw"}, Rdw(kRec1) + Rdw(kRec2).substr(0, 20), 1,
       "Bad record 2 at byte 25 of INPUT FILE in.txt: record descriptor word gives a length of 25, past the end of the file\n",
       "1,ALICE ,123.45,123,-2\r\n"},
      {{"--rdw", "--bdw"}, Bytes({0x80, 0, 0, 0}) + Rdw(kRec1), 1,
       "Bad record 1 at byte 0 of INPUT FILE in.txt: block descriptor word gives a length of 32768, past 32760\n",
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

// What cannot be run is refused before the output is touched.
TEST_F(Mainframe, Refusals) {
  struct {
    std::vector<std::string> opts;
    std::string copybook, fields;
    std::string msg, err;
  } cases[] = {
      {{}, "000100 01 R.\n000200     05 A PIC X OCCURS 1 TO 3 DEPENDING ON N.\n", "",
       "COPYBOOK FILE cust.cpy, line 2: OCCURS DEPENDING ON is not supported.\n", ""},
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

}  // namespace
