#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "e2e.h"

namespace {

// Thirteen letters: FieldLines below cycles its starts through 1 to 13 to match, so a change of
// length here upsets the size check on its output.
const std::string REC = "ABCDEFGHIJKLM\r\n";

// 2,4 takes bytes 2 to 5, BCDE, and 10,1 takes J. -a adds a comma after the last field, and does
// so only together with -d; alone it changes nothing.
TEST_F(E2E, WorkedExampleUnderEveryOptionRow) {
  struct {
    std::vector<std::string> opts;
    std::string out;
  } cases[] = {
      {{}, "BCDEJ\r\n"},
      {{"-a"}, "BCDEJ\r\n"},
      {{"-d"}, "\"BCDE\",\"J\"\r\n"},
      {{"-d", "-a"}, "\"BCDE\",\"J\",\r\n"},
      {{"-a", "-s", "-d"}, "\"BCDE\",\"J\",\r\n"},
      {{"-D", "-S", "-x"}, "BCDEJ\r\n"},  // not options: ignored
  };
  for (auto &c : cases) {
    // The field lines end with CR LF here and with LF in other tests; both must read the same.
    Ran r = Job("2,4\r\n10,1\r\n", REC, c.opts);
    EXPECT_RAN(r, 0, Done(1), "");
    EXPECT_EQ(s.read("out.txt"), c.out) << testing::PrintToString(c.opts);
  }
}

// Every row of the field-line table: what reaches the output for the record
// "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123", or the report.
TEST_F(E2E, FieldLines) {
  // Thirty bytes, so 25,3 gives YZ0 and 1,65537 gives the whole record without padding.
  const std::string rec = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123\n";
  // A number needs a digit first and stops at the first character that is not one: 2X reads as 2.
  // Commas in a row count as one, and a start of 0 loses a byte, so 0,5 gives four.
  struct {
    std::string lines, out;
  } ok[] = {
      {"2,4", "BCDE"},
      {"1,10\n25,3", "ABCDEFGHIJYZ0"},
      {"   12,5   ", "LMNOP"},
      {"12 ,5", "LMNOP"},
      {"2X,5", "BCDEF"},
      {"007,010", "GHIJKLMNOP"},
      {"5,,3", "EFG"},
      {"5,3,9", "EFG"},
      {"0,5", "ABCD"},
      {"1,0", ""},
      {"1,65537", "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123"},
      {"\n\n2,4\n\n", "BCDE"},
  };
  for (auto &c : ok) {
    Ran r = Job(c.lines + "\n", rec);
    EXPECT_RAN(r, 0, Done(1), "");
    EXPECT_EQ(s.read("out.txt"), c.out + "\r\n") << c.lines;
  }
  const std::string start = "Non-numeric character in field Starting Byte\n";
  const std::string size = "Non-numeric character in field size\n";
  struct {
    std::string lines, report;
  } bad[] = {
      {"12, 5", size + "ERROR in Line(3): 12"},
      {"X2,5", start + "ERROR in Line(3): X2"},
      {"x2,5", start + "ERROR in Line(3): X2"},
      {"+2,5", start + "ERROR in Line(3): +2"},
      {"-2,5", start + "ERROR in Line(3): -2"},
      {"12", size + "ERROR in Line(3): 12"},
      {"12,", size + "ERROR in Line(3): 12"},
      {",5", size + "ERROR in Line(3): ,5"},
      {"    ", start + "ERROR in Line(3): "},
      {",,,", start + "ERROR in Line(3): ,,,"},
      {"2,4\n\nabc,1\nzz", start + "ERROR in Line(4): ABC"},
      {"2147483648,1", "Field Starting Byte out of range\nERROR in Line(3): 2147483648"},
      {"1,2147483648", "Field size out of range\nERROR in Line(3): 1"},
  };
  for (auto &c : bad) {
    // The accepted jobs above left an out.txt, which would make the check below fail.
    unlink(s.path("out.txt").c_str());
    Ran r = Job(c.lines + "\n", rec);
    EXPECT_RAN(r, 2, Refused(c.report), "");
    EXPECT_FALSE(s.exists("out.txt")) << c.lines;
  }
}

TEST_F(E2E, NumbersAtTheLimitWork) {
  // Start plus size is 4294967294 here, more than a signed 32-bit int holds. The first field lies
  // past the record and must come out empty, not fail.
  Ran r = Job("2147483647,2147483647\n1,2147483647\n", "ABC\n", {"-d"});
  EXPECT_RAN(r, 0, Done(1), "");
  EXPECT_EQ(s.read("out.txt"), "\"\",\"ABC\"\r\n");
}

TEST_F(E2E, InputLineEndsAndOddBytes) {
  struct {
    const char *name;
    // Literals that hold a NUL give their length, as the string would otherwise end there. "\x1A"
    // stands apart from "ABC" because a hex escape would take those letters as its digits.
    std::string in, out;
    // Empty lines do not count as records. A lone CR neither ends a line nor takes up a position:
    // in the "CR only" case J is still byte 10.
    int records;
  } cases[] = {
      {"LF", "ABCDEFGHIJ\nKLMNOPQRST\n", "BCDEJ\r\nLMNOT\r\n", 2},
      {"CR LF", "ABCDEFGHIJ\r\nKLMNOPQRST\r\n", "BCDEJ\r\nLMNOT\r\n", 2},
      {"CR only: one line", "ABCDEFGHI\rJKLMNOPQRST\r", "BCDEJ\r\n", 1},
      {"empty lines give nothing", "\n\nABCDEFGHIJ\n\r\n\n", "BCDEJ\r\n", 1},
      {"no line end at the end", "ABCDEFGHIJ", "BCDEJ\r\n", 1},
      {"Ctrl-Z ends the input", "ABCDEFGHIJ\nKLMN\x1AOPQRST\nUVWXYZ\n", "BCDEJ\r\nLMN\r\n", 2},
      {"Ctrl-Z first", "\x1A" "ABCDEFGHIJ\n", "", 0},
      {"NUL first is a record", std::string("\0BCDEFGHIJ\nABCDEFGHIJ\n", 22), "BCDEJ\r\nBCDEJ\r\n", 2},
      {"NUL inside is copied", std::string("AB\0DEFGHI\0\n", 11), std::string("B\0DE\0\r\n", 7), 1},
      {"0xFF is a byte", "\xFF\xFE\xFD\xFC\xFB\xFA\xF9\xF8\xF7\xF6\n", "\xFE\xFD\xFC\xFB\xF6\r\n", 1},
      {"empty input", "", "", 0},
      {"only line ends", "\r\n\n\r\n", "", 0},
  };
  for (auto &c : cases) {
    Ran r = Job("2,4\n10,1\n", c.in);
    EXPECT_RAN(r, 0, Done(c.records), "");
    EXPECT_EQ(s.read("out.txt"), c.out) << c.name;
  }
}

std::string FieldLines(int n) {
  std::string s;
  // Each field yields one byte of REC, so the output's size is the number of fields plus CR LF.
  for (int i = 0; i < n; ++i) s += std::to_string(i % 13 + 1) + ",1\n";
  return s;
}

TEST_F(E2E, ControlFileLineLimit) {
  // 199 counted lines: two names and 197 fields.
  Ran r = Job(FieldLines(197), REC);
  EXPECT_RAN(r, 0, Done(1), "");
  EXPECT_EQ(s.read("out.txt").size(), 197u + 2);

  unlink(s.path("out.txt").c_str());
  r = Job(FieldLines(198), REC);
  EXPECT_RAN(r, 1, Refused("Control File   is to long"), "Unable to use it: File too large\n");
  EXPECT_FALSE(s.exists("out.txt"));

  r = Job(FieldLines(208), REC);  // 210 valid lines
  EXPECT_RAN(r, 1, Refused("Control File   is to long"), "Unable to use it: File too large\n");

  // A bad line is reported even when it stands past the limit, and with status 2 in place of the
  // message about length.
  std::string lines = FieldLines(298);  // 300 lines, line 250 bad
  size_t at = 0;
  for (int i = 0; i < 247; ++i) at = lines.find('\n', at) + 1;
  lines.insert(at, "Q");
  r = Job(lines, REC);
  EXPECT_RAN(r, 2, Refused("Non-numeric character in field Starting Byte\nERROR in Line(250): Q" + std::to_string(247 % 13 + 1)), "");
}

TEST_F(E2E, ShortControlFiles) {
  s.write("in.txt", REC);
  // Both names are empty and therefore equal, so the comparison of names refuses the job before
  // any open.
  s.write("empty.ctl", "");
  Ran r = Quarnel({"empty.ctl"});
  EXPECT_RAN(r, 2, Refused("Input file and Output file can not have the same name.\n"), "");

  s.write("one.ctl", "in.txt\n");
  r = Quarnel({"one.ctl"});
  EXPECT_RAN(r, 2, Refused(" Failed to open OUTPUT FILE \n"), "Unable to open file : No such file or directory\n");

  // Blanks around a name are dropped and the empty line between the names is skipped. Without
  // field lines a record still gives its line end, and -d adds no quotes.
  s.write("two.ctl", "  in.txt  \n\n  out.txt\n");
  r = Quarnel({"two.ctl", "-d"});
  EXPECT_RAN(r, 0, Done(1), "");
  EXPECT_EQ(s.read("out.txt"), "\r\n");

  // A line that starts with NUL is a line: here the output name.
  s.write("nul.ctl", std::string("in.txt\n\0out\n", 12));
  r = Quarnel({"nul.ctl"});
  EXPECT_RAN(r, 2, Refused(" Failed to open OUTPUT FILE " + std::string(1, '\0') + "out\n"), "Unable to open file : Invalid argument\n");
}

TEST_F(E2E, FailurePaths) {
  s.write("in.txt", REC);
  Ran r = Quarnel({"missing.ctl"});
  EXPECT_RAN(r, 2, Refused(" Failed to open CONTROL FILE missing.ctl\n"), "Unable to open file : No such file or directory\n");

  r = Quarnel({"-s"});  // the first argument is the control file, and an option too
  EXPECT_RAN(r, 2, Refused(" Failed to open CONTROL FILE -s\n\"quarnel --help\" shows the options.\n"),
             "Unable to open file : No such file or directory\n");

  s.write("job.ctl", "nothere.txt\nout.txt\n1,1\n");
  r = Quarnel({"job.ctl"});
  EXPECT_RAN(r, 2, Refused(" Failed to open INPUT FILE nothere.txt\n"), "Unable to open file : No such file or directory\n");
  EXPECT_FALSE(s.exists("out.txt"));

  s.write("job.ctl", "in.txt\nno/such/dir/out.txt\n1,1\n");
  r = Quarnel({"job.ctl"});
  EXPECT_RAN(r, 2, Refused(" Failed to open OUTPUT FILE no/such/dir/out.txt\n"), "Unable to open file : No such file or directory\n");

  // /dev/full opens but fails on writing, hence status 1 where a failed open gives 2.
  s.write("job.ctl", "in.txt\n/dev/full\n1,1\n");
  r = Quarnel({"job.ctl"});
  EXPECT_RAN(r, 1, Refused(" Failed to write OUTPUT FILE /dev/full\n"), "Unable to write file : No space left on device\n");

  // An input that opens but cannot be read is refused before the output
  // is touched.
  s.write("out.txt", "precious\n");
  s.write("job.ctl", ".\nout.txt\n1,1\n");
  r = Quarnel({"job.ctl"});
  EXPECT_RAN(r, 2, Refused(" Failed to open INPUT FILE .\n"), "Unable to open file : Is a directory\n");
  EXPECT_EQ(s.read("out.txt"), "precious\n");

  r = Quarnel({"."});
  EXPECT_RAN(r, 2, Refused(" Failed to open CONTROL FILE .\n"), "Unable to open file : Is a directory\n");
}

TEST_F(E2E, NamesAreUsedAsWritten) {
  s.write("Mixed.Txt", REC);
  s.write("job.ctl", "Mixed.Txt\nLower.out\n2,4\n");
  Ran r = Quarnel({"job.ctl"});
  EXPECT_RAN(r, 0, Done(1), "");
  // The output name keeps its case, unlike the input name below, which may be matched in another.
  EXPECT_EQ(s.read("Lower.out"), "BCDE\r\n");

  // An input name in another case finds the one file that matches.
  s.write("job.ctl", "MIXED.TXT\nout.txt\n2,4\n");
  r = Quarnel({"job.ctl"});
  EXPECT_RAN(r, 0, Done(1), "");
  EXPECT_EQ(s.read("out.txt"), "BCDE\r\n");
}

TEST_F(E2E, TheSameFileIsRefused) {
  s.write("in.txt", REC);
  // Neither link can be told from its name: the symbolic link has to be followed, and the hard
  // link shares nothing with in.txt but the file itself.
  ASSERT_EQ(symlink("in.txt", s.path("link.txt").c_str()), 0);
  ASSERT_EQ(link(s.path("in.txt").c_str(), s.path("hard.txt").c_str()), 0);
  ASSERT_EQ(mkdir(s.path("sub").c_str(), 0755), 0);
  for (const std::string &out : std::vector<std::string>{"IN.TXT", "in.txt", "./in.txt", "sub/../in.txt", s.path("in.txt"), "link.txt", "hard.txt"}) {
    s.write("job.ctl", "in.txt\n" + out + "\n2,4\n");
    Ran r = Quarnel({"job.ctl"});
    EXPECT_RAN(r, 2, Refused("Input file and Output file can not have the same name.\n"), "");
    // Opening the output for writing before the comparison would already have emptied the input.
    EXPECT_EQ(s.read("in.txt"), REC) << out;
  }
}

TEST_F(E2E, HugeLineAndLongField) {
  std::string line(100 * 1000 * 1000, 'x');
  // The changing letters make a lost or shifted stretch of the line show, which a run of x alone
  // would hide.
  for (size_t i = 0; i < line.size(); i += 4099) line[i] = (char)('a' + i % 26);
  Ran r = Job("1,2147483647\n50000001,40000\n", line + "\r\n", {"-d"});
  EXPECT_RAN(r, 0, Done(1), "");
  std::string out = s.read("out.txt");
  // The 7 bytes are four quotes, one comma and CR LF.
  ASSERT_EQ(out.size(), line.size() + 40000 + 7);
  // A plain comparison keeps a failure from printing two strings of 100 million bytes.
  EXPECT_TRUE(out == "\"" + line + "\",\"" + line.substr(50000000, 40000) + "\"\r\n");
}

TEST_F(E2E, NameHoldingNulCannotBeOpened) {
  // This file has to exist: a name cut at its NUL would open it and the job would run.
  s.write("in.txt", REC);
  s.write("job.ctl", std::string("in.txt\0x\nout.txt\n", 17));
  Ran r = Quarnel({"job.ctl"});
  EXPECT_RAN(r, 2, Refused(" Failed to open INPUT FILE in.txt" + std::string(1, '\0') + "x\n"), "Unable to open file : Invalid argument\n");
}

#ifndef QUARNEL_SANITIZED
// Address space limits do not mix with the sanitizers' shadow memory.
TEST_F(E2E, BuffersThatCannotGrowAreReported) {
  // Fields that reach that far keep the line whole.
  s.write("in.txt", std::string(300 * 1000 * 1000, 'x') + "\n");
  s.write("job.ctl", "in.txt\nout.txt\n1,2147483647\n");
  // ulimit -v counts in KiB, so the program gets about 205 million bytes, too few for a line of
  // 300 million.
  std::string cmd = "ulimit -v 200000; exec " + std::string(QUARNEL_BIN) + " job.ctl";
  Ran r = RunProgram({"/bin/sh", "-c", cmd}, s.dir());
  EXPECT_RAN(r, 1, Refused("Not enough memory to allocate Input Rec\n"), "Unable to open file : Cannot allocate memory\n");

  // Now the line fits, but four copies of it make an output record of 240 million bytes, so the
  // other buffer is the one that fails.
  s.write("in.txt", std::string(60 * 1000 * 1000, 'x') + "\n");
  s.write("job.ctl", "in.txt\nout.txt\n1,2147483647\n1,2147483647\n1,2147483647\n1,2147483647\n");
  r = RunProgram({"/bin/sh", "-c", cmd}, s.dir());
  EXPECT_RAN(r, 1, Refused("Not enough memory to allocate OUTPUT Rec\n"), "Unable to open file : Cannot allocate memory\n");
}
#endif

}  // namespace
