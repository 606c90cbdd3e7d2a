// Copybooks as mainframe programs write them: what a group says for what it
// holds, what cannot be placed refused with its line, and every file read
// as it is written.
#include <string>
#include <vector>

#include "e2e.h"

namespace {

class Copybook : public E2E {
 protected:
  // The records of in.dat as CSV lines on standard output, as a script
  // would take them: fixed records of the copybook's length, or what opts
  // say.
  Ran Lines(const std::string &copybook, const std::string &input, const std::vector<std::string> &opts = {}) {
    s.write("s.cpy", copybook);
    s.write("in.dat", input);
    std::vector<std::string> args = {"--copybook", "s.cpy", "--input", "in.dat", "--output", "-",
                                     "--csv", "--quiet", "--lf"};
    args.insert(args.end(), opts.begin(), opts.end());
    return Quarnel(args);
  }
};

// A zoned number with its sign in a byte of its own, in ASCII, and its
// value as exact decimal text.
struct Signed {
  long long value;
  int digits;
  std::string Bytes(bool leading) const {
    std::string d = std::to_string(value < 0 ? -value : value);
    d.insert(0, (size_t)digits - d.size(), '0');
    std::string sign = value < 0 ? "-" : "+";
    return leading ? sign + d : d + sign;
  }
  std::string Text() const { return std::to_string(value); }
};

// A group's SIGN holds for the signed DISPLAY numbers in it, DISPLAY said
// on the item, on the group or above it, or not said at all; the bytes
// after the number follow from its separate sign.
TEST_F(Copybook, GroupSignHoldsForDisplayNumbers) {
  const std::string head = "       01 R.\n";
  struct {
    std::string copybook;
    bool leading;
  } cases[] = {
      {head + "          05 G SIGN TRAILING SEPARATE.\n             10 A PIC S9(3) DISPLAY.\n"
              "             10 B PIC X(2).\n", false},
      {head + "          05 G SIGN TRAILING SEPARATE.\n             10 A PIC S9(3) USAGE IS DISPLAY.\n"
              "             10 B PIC X(2).\n", false},
      {head + "          05 G SIGN TRAILING SEPARATE.\n             10 A PIC S9(3).\n"
              "             10 B PIC X(2).\n", false},
      {"       01 R USAGE DISPLAY.\n          05 G SIGN TRAILING SEPARATE.\n             10 A PIC S9(3).\n"
       "             10 B PIC X(2).\n", false},
      {head + "          05 G USAGE DISPLAY SIGN IS LEADING SEPARATE CHARACTER.\n             10 A PIC S9(3).\n"
              "             10 B PIC X(2).\n", true},
      {head + "          05 G SIGN LEADING SEPARATE.\n             10 A PIC S9(3) DISPLAY.\n"
              "             10 B PIC X(2).\n", true},
  };
  const Signed values[] = {{-123, 3}, {456, 3}, {-7, 3}};
  const std::string texts[] = {"XY", "ZW", "Q,"};
  for (auto &c : cases) {
    std::string input, want;
    for (size_t i = 0; i < 3; ++i) {
      input += values[i].Bytes(c.leading) + texts[i] + "\n";
      std::string t = texts[i].find(',') != std::string::npos ? "\"" + texts[i] + "\"" : texts[i];
      want += values[i].Text() + "," + t + "\n";
    }
    Ran r = Lines(c.copybook, input, {"--raw"});
    SCOPED_TRACE(c.copybook);
    EXPECT_RAN(r, 0, want, "");
  }
}

// Records of a three-letter code and a two-digit count, as fixed records,
// and their CSV lines: the code, and the count as a number.
const std::string kRecords = "ABC12DEF34GHI56";
std::string CodeAndCount(const std::string &records) {
  std::string csv;
  for (size_t at = 0; at + 5 <= records.size(); at += 5)
    csv += records.substr(at, 3) + "," + std::to_string(std::stoi(records.substr(at + 3, 2))) + "\n";
  return csv;
}

// Copybooks as editors and transfers leave them, each read to the same
// layout; once, fields vanished from some and others were refused.
TEST_F(Copybook, ReadsEveryFileAsWritten) {
  const std::string a = "           05 A PIC X(3).", b = "           05 B PIC 9(2).";
  struct {
    std::string copybook;
    std::vector<std::string> opts;
  } cases[] = {
      // Lines ended by a carriage return alone; with blank and comment lines.
      {"       01 R.\r" + a + "\r" + b + "\r", {}},
      {"\r      * the code and its count\r\r       01 R.\r" + a + "\r" + b, {}},
      // One such line in a file of line feeds, and returns before a feed.
      {"       01 R.\n" + a + "\r" + b + "\r\r\n", {}},
      // A UTF-8 byte-order mark before a comment line, or an entry.
      {"\xEF\xBB\xBF      * the code and its count\n       01 R.\n" + a + "\n" + b + "\n", {}},
      {"\xEF\xBB\xBF       01 R.\r\n" + a + "\r\n" + b + "\r\n", {}},
      // X'00' after the last line, as a transfer pads a file to its block.
      {"       01 R.\n" + a + "\n" + b + "\n" + std::string(300, '\0'), {}},
      {"01 R. 05 A PIC X(3). 05 B PIC 9(2)." + std::string(80, '\0'), {"--copybook-format", "free"}},
      // Items of level 77, before the record or after it, are no part of it.
      {"       77 COUNTER PIC S9(4) COMP.\n       77 NAME PIC X(40).\n           88 NONE VALUE SPACES.\n"
       "       01 R.\n" + a + "\n" + b + "\n", {}},
      {"       01 R.\n" + a + "\n" + b + "\n       77 NAME PIC X(40).\n", {}},
      // A comment from *> to the line's end, but not in a literal.
      {"       01 R. *> the record\n" + a + " *> its code\n" + b + "\n", {}},
      // Free form: columns 1 to the end of the line.
      {"01 T-TXN-REC.\n  05 A PIC X(3). *> the code\n05 B PIC 9(2).\n", {"--copybook-format", "free"}},
      {"01 R." + std::string(80, ' ') + "05 A PIC X(3).\n" + std::string(70, ' ') + "05 B\n   PIC 9(2).\n",
       {"--copybook-format=free"}},
      {"\xEF\xBB\xBF*> the code and its count\r\n\t01 R.\t*> a tab\r\n05 A PIC X(3)\r\n    VALUE '*> no comment'.\r\n"
       "05 B PIC 9(2) VALUE \"*>\". *>\r\n",
       {"--copybook-format", "free"}},
      {"01 R.\r05 A PIC X(3).\r05 B PIC 9(2).", {"--copybook-format", "free"}},
      {"       01 R.\n" + a + "\n" + b + "\n", {"--copybook-format", "fixed"}},
  };
  for (auto &c : cases) {
    Ran r = Lines(c.copybook, kRecords, c.opts);
    SCOPED_TRACE(c.copybook);
    EXPECT_RAN(r, 0, CodeAndCount(kRecords), "");
  }
}

// Entries that cannot be placed are refused with their line, before the
// output is touched; each was once taken and shifted or dropped fields.
TEST_F(Copybook, RefusesWhatItCannotPlace) {
  struct {
    std::string entry;  // from line 3, under 01 R. and 05 N PIC 9.
    std::string why;
    int line = 3;
  } cases[] = {
      {"05 T PIC X OCCURS 5 INDEXED BY I DEPENDING ON M.", "DEPENDING ON M, but no item M stands before the table"},
      {"05 T PIC X OCCURS 5 TIMES ASCENDING KEY IS T\n             INDEXED BY I J DEPENDING ON N DEPENDING N.",
       "two DEPENDING ON phrases"},
      {"05 T PIC X OCCURS 0 TO 5.", "OCCURS 0 TO 5 needs DEPENDING ON its count"},
      {"05 T PIC X DEPENDING ON N.", "DEPENDING ON stands in no OCCURS clause"},
      {"05 T PIC S9(3) COMP COMP-3.", "two USAGE clauses"},
      {"05 T PIC S9(3) USAGE DISPLAY USAGE IS COMP.", "two USAGE clauses"},
      {"05 T PIC X OCCURS 2 OCCURS 3.", "two OCCURS clauses"},
      {"05 T PIC X(2) PICTURE IS 9.", "two PICTURE clauses"},
      {"05 T PIC S9 SIGN LEADING TRAILING SEPARATE.", "two SIGN clauses"},
      {"05 T REDEFINES N REDEFINES N PIC 9.", "two REDEFINES clauses"},
      {"05 T PIC P9P.", "PICTURE P9P is not a picture this reads"},
      {"05 T PIC PP9P.", "PICTURE PP9P is not a picture this reads"},
      {"05 T PIC SP(2)9(3)P.", "PICTURE SP(2)9(3)P is not a picture this reads"},
      {"05 FILLER PIC X.\n             10 T PIC X.", "FILLER has fields and a PICTURE"},
      {"05 PIC X.\n             10 T PIC X.", "FILLER has fields and a PICTURE"},
      {"77 C PIC X.\n          05 T PIC X.", "level 05 cannot follow a level 77 item, which stands alone", 4},
      {"05 T REDEFINES M PIC 9.", "REDEFINES M, but no item M stands before it"},
      {"05 T REDEFINES T PIC 9.", "REDEFINES T, but no item T stands before it"},
      {"05 T REDEFINES R PIC 9.", "REDEFINES R, but the item before it at level 05 is N"},
      {"05 G.\n             10 T REDEFINES N PIC 9.",
       "REDEFINES N stands first in its group, with nothing before it to redefine", 4},
      {"05 G.\n             10 A PIC 9.\n          05 T REDEFINES A PIC 9.",
       "REDEFINES A, but the item before it at level 05 is G", 5},
      {"05 FILLER PIC X.\n          05 T REDEFINES N PIC 9.",
       "REDEFINES N, but the item before it at level 05 is FILLER", 4},
  };
  for (auto &c : cases) {
    s.write("s.cpy", "       01 R.\n          05 N PIC 9.\n          " + c.entry + "\n");
    s.write("job.ctl", "in.dat\nout.txt\n");
    s.write("in.dat", "1234\n");
    s.write("out.txt", "keep me");
    Ran r = Quarnel({"job.ctl", "--copybook", "s.cpy", "-s"});
    SCOPED_TRACE(c.entry);
    EXPECT_RAN(r, 2, Refused("COPYBOOK FILE s.cpy, line " + std::to_string(c.line) + ": " + c.why + ".\n"), "");
    EXPECT_EQ(s.read("out.txt"), "keep me");
  }
}

// A copybook written from column 1 and read as cards is told how to read
// it; the switch is refused without a copybook or with a form it has not.
TEST_F(Copybook, FormRefusals) {
  const std::string hint =
      "Columns 1-6 are the sequence area and 7 the indicator: a copybook's text is read from column 8 to 72.\n"
      "One written from column 1 is read with --copybook-format free.\n";
  struct {
    std::string copybook;
    std::vector<std::string> opts;
    std::string out, err;
  } cases[] = {
      {"01 T-TXN-REC.\n   05 A PIC X(3).\n", {},
       Refused("COPYBOOK FILE s.cpy, line 1: a level number was expected, not N-REC.\n" + hint), ""},
      {"    01 T-TXN-REC.\n       05 A PIC X(3).\n", {},
       Refused("COPYBOOK FILE s.cpy, line 1: a level number was expected, not T-TXN-REC.\n" + hint), ""},
      {"       01 R.\n  05 A PIC X(3).\n", {},
       Refused("COPYBOOK FILE s.cpy, line 2: a level number was expected, not PIC.\n" + hint), ""},
      {"      01 R.\n      05 A PIC X.\n      10 B PIC X.\n", {},
       Refused("COPYBOOK FILE s.cpy, line 3: level 0 is not a level number.\n" + hint), ""},
      {"01 R.\n05 A.\n", {}, Refused("COPYBOOK FILE s.cpy, line 1: the copybook describes no fields.\n" + hint), ""},
      // A sequence number and a blank indicator are a card's: the fault is elsewhere.
      {"000100 01 R.\n000200     A PIC X.\n", {}, Refused("COPYBOOK FILE s.cpy, line 2: a level number was expected, not A.\n"),
       ""},
      {"000100* nothing here\n", {}, Refused("COPYBOOK FILE s.cpy, line 1: the copybook describes no fields.\n"), ""},
      // Free form knows *> only: a * in column 1 is text.
      {"* the record\n01 R.\n", {"--copybook-format", "free"},
       Refused("COPYBOOK FILE s.cpy, line 1: a level number was expected, not *.\n"), ""},
      {"       01 A PIC X.\n", {"--copybook-format", "Free"}, "",
       "Option --copybook-format needs fixed or free, not Free\n" + CLOSING},
      {"       01 A PIC X.\n", {"--copybook-format="}, "", "Option --copybook-format needs fixed or free, not \n" + CLOSING},
      {"       01 A PIC X.\n", {"--copybook-format"}, "", "Option --copybook-format needs fixed or free\n" + CLOSING},
  };
  for (auto &c : cases) {
    s.write("s.cpy", c.copybook);
    s.write("job.ctl", "in.dat\nout.txt\n");
    s.write("in.dat", kRecords);
    s.write("out.txt", "keep me");
    std::vector<std::string> args = {"job.ctl", "--copybook", "s.cpy", "-s"};
    args.insert(args.end(), c.opts.begin(), c.opts.end());
    Ran r = Quarnel(args);
    SCOPED_TRACE(c.copybook);
    EXPECT_RAN(r, 2, c.out, c.err);
    EXPECT_EQ(s.read("out.txt"), "keep me");
  }
  s.write("layout.csv", "column,start,length\na,1,1\n");
  for (std::vector<std::string> args : {std::vector<std::string>{"job.ctl", "--copybook-format", "free"},
                                        {"job.ctl", "--schema", "layout.csv", "--copybook-format=fixed"}}) {
    Ran r = Quarnel(args);
    EXPECT_RAN(r, 2, "", "Option --copybook-format needs --copybook\n" + CLOSING);
    EXPECT_EQ(s.read("out.txt"), "keep me");
  }
}

#ifndef QUARNEL_SANITIZED
// Address space limits do not mix with the sanitizers' shadow memory.
//
// The largest copybook, of the smallest entries, is read in eight times its
// size and 16 MiB, and 16 MiB more for the program itself.
TEST_F(Copybook, LargestCopybookInBoundedMemory) {
  struct {
    std::string entry, form;
  } cases[] = {{"       01 A PIC X.\n", "fixed"}, {"01 A PIC X.\n", "free"}, {"01 A PIC X. ", "free"}};
  s.write("job.ctl", "in.dat\nout.txt\n");
  s.write("in.dat", "XY");
  for (auto &c : cases) {
    std::string text;
    for (size_t n = (16 << 20) / c.entry.size(); n > 0; --n) text += c.entry;
    s.write("big.cpy", text);
    const unsigned long long kb = (8ULL * text.size() + (32ULL << 20)) / 1024;
    Ran r = Sh("ulimit -v " + std::to_string(kb) + "; exec $Q job.ctl --copybook big.cpy -s --copybook-format " + c.form);
    SCOPED_TRACE(c.entry);
    EXPECT_RAN(r, 0, Done(2), "");
    EXPECT_EQ(s.read("out.txt"), "X\r\nY\r\n");
  }
}
#endif

}  // namespace
