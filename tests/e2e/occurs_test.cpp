// Tables whose count a field of the record gives (OCCURS DEPENDING ON):
// every item in its place (--occurs max) or the record shrunk to the items
// counted (--occurs shift); a count its table does not take is bad data.
#include <random>
#include <string>
#include <vector>

#include "e2e.h"

namespace {

std::string Bytes(std::initializer_list<int> b) {
  std::string s;
  for (int c : b) s += (char)c;
  return s;
}

std::string Rdw(const std::string &rec) {
  return Bytes({(int)(rec.size() + 4) >> 8, (int)(rec.size() + 4) & 0xFF, 0, 0}) + rec;
}

// A count that says how many of three items there are, at least one, and a
// field after the table: records of 5 bytes at the most.
const std::string kSmall =
    "       01 R.\n"
    "           05 N PIC 9.\n"
    "           05 T PIC X OCCURS 1 TO 3 TIMES DEPENDING ON N.\n"
    "           05 E PIC X.\n";

class Occurs : public E2E {
 protected:
  Ran Go(const std::string &copybook, const std::string &input, const std::vector<std::string> &opts) {
    s.write("t.cpy", copybook);
    s.write("job.ctl", "in.dat\nout.txt\n");
    s.write("in.dat", input);
    std::vector<std::string> args = {"job.ctl", "--copybook", "t.cpy", "-s", "--csv"};
    args.insert(args.end(), opts.begin(), opts.end());
    return Quarnel(args);
  }
};

// The items past the count are empty cells; under max each item keeps its
// place, so what stands in an item not counted is never read.
TEST_F(Occurs, CountsInTheirRange) {
  struct {
    std::vector<std::string> opts;
    std::string input, out;
  } cases[] = {
      {{}, "1a??E" "3abcF" "2ab?G", "1,a,,,E\r\n3,a,b,c,F\r\n2,a,b,,G\r\n"},
      {{"--occurs", "max"}, "1a\x0C\xFF" "E", "1,a,,,E\r\n"},
      {{"--occurs", "shift", "--rdw"}, Rdw("1aE") + Rdw("3abcF") + Rdw("2abG"), "1,a,,,E\r\n3,a,b,c,F\r\n2,a,b,,G\r\n"},
      {{"--occurs=shift", "--raw"}, "1aE\n3abcF\n2abG\n", "1,a,,,E\r\n3,a,b,c,F\r\n2,a,b,,G\r\n"},
      // A record that ends early: the fields it does not reach are empty
      // text, as in any descriptor word's record shorter than the
      // copybook; the items past the count are no value, as ever.
      {{"--occurs", "shift", "--rdw"}, Rdw("3ab") + Rdw("2"), "3,a,b,\"\",\"\"\r\n2,\"\",\"\",,\"\"\r\n"},
      {{"--occurs", "max", "--rdw"}, Rdw("3ab") + Rdw("1a??E"), "3,a,b,\"\",\"\"\r\n1,a,,,E\r\n"},
      // A loader's NULL for the items that are not there.
      {{"--null", "NULL"}, "1a??E" "2ab?F", "1,a,NULL,NULL,E\r\n2,a,b,NULL,F\r\n"},
      {{"--null", "NULL", "--occurs", "shift", "--raw"}, "1aE\n", "1,a,NULL,NULL,E\r\n"},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.opts));
    Ran r = Go(kSmall, c.input, c.opts);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(s.read("out.txt"), c.out);
  }
}

// In JSON the items past the count are null, a bad count as any bad value.
TEST_F(Occurs, JsonLines) {
  s.write("t.cpy", kSmall);
  s.write("job.ctl", "in.dat\nout.txt\n");
  s.write("in.dat", "1a??E9abcF");
  Ran r = Quarnel({"job.ctl", "--copybook", "t.cpy", "-s", "--json", "--bad-data", "hex"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(s.read("out.txt"), "{\"N\":1,\"T_1\":\"a\",\"T_2\":null,\"T_3\":null,\"E\":\"E\"}\n"
                               "{\"N\":\"X'39'\",\"T_1\":null,\"T_2\":null,\"T_3\":null,\"E\":\"F\"}\n");
}

// Records as long as a length field before the table says.
TEST_F(Occurs, ShiftedByALengthField) {
  const std::string cpy =
      "       01 R.\n"
      "           05 L PIC 9(4) COMP.\n"
      "           05 N PIC 9.\n"
      "           05 T PIC X OCCURS 1 TO 3 DEPENDING ON N.\n"
      "           05 E PIC X.\n";
  const std::string in = Bytes({0, 5}) + "1aE" + Bytes({0, 7}) + "3abcF" + Bytes({0, 6}) + "2abG";
  Ran r = Go(cpy, in, {"--length-field", "L", "--occurs", "shift"});
  EXPECT_RAN(r, 0, Done(3), "");
  EXPECT_EQ(s.read("out.txt"), "5,1,a,,,E\r\n7,3,a,b,c,F\r\n6,2,a,b,,G\r\n");
}

// A count below the least, above the most, empty or no number is bad data
// of the count field: stop tells it, empty and hex write it so and count
// it; the table's items are then all empty cells, and under shift every
// field after it too, since nothing tells where they stand.
TEST_F(Occurs, BadCounts) {
  const std::string good = "2abxE";
  struct {
    std::string count, told;
  } counts[] = {
      {"0", "Bad count in field N of record 2 at byte 5, bytes 1-1: X'30' is 0; T occurs 1 to 3 times\n"},
      {"4", "Bad count in field N of record 2 at byte 5, bytes 1-1: X'34' is 4; T occurs 1 to 3 times\n"},
      {" ", "Bad count in field N of record 2 at byte 5, bytes 1-1: X'20' is no number; T occurs 1 to 3 times\n"},
      {"x", "Bad zoned decimal in field N of record 2 at byte 5, bytes 1-1: X'78'\n"},
  };
  for (auto &c : counts) {
    SCOPED_TRACE("count " + c.count);
    const std::string bad = c.count + "abcF";
    const std::string hex = "X'" + std::string(c.count == "0" ? "30" : c.count == "4" ? "34" : c.count == " " ? "20" : "78") + "'";
    Ran r = Go(kSmall, good + bad + good, {});
    EXPECT_RAN(r, 1, TITLE + c.told + CLOSING, "");
    EXPECT_EQ(s.read("out.txt"), "2,a,b,,E\r\n");
    r = Go(kSmall, Rdw("2abE") + Rdw(bad) + Rdw("2abE"), {"--rdw", "--occurs", "shift"});
    EXPECT_RAN(r, 1, TITLE + c.told.substr(0, c.told.find(" at byte ")) + " at byte 8" + c.told.substr(c.told.find(", bytes")) + CLOSING, "");
    EXPECT_EQ(s.read("out.txt"), "2,a,b,,E\r\n");
    const std::string counted = Summary(3) + "Field N: 0 empty, 1 bad\n";
    r = Go(kSmall, good + bad + good, {"--bad-data", "empty"});
    EXPECT_RAN(r, 0, TITLE + counted + CLOSING, "");
    EXPECT_EQ(s.read("out.txt"), "2,a,b,,E\r\n,,,,F\r\n2,a,b,,E\r\n");
    r = Go(kSmall, good + bad + good, {"--bad-data", "hex"});
    EXPECT_RAN(r, 0, TITLE + counted + CLOSING, "");
    EXPECT_EQ(s.read("out.txt"), "2,a,b,,E\r\n" + hex + ",,,,F\r\n2,a,b,,E\r\n");
    r = Go(kSmall, "2abE\n" + bad + "\n2abE\n", {"--raw", "--occurs", "shift", "--bad-data", "hex"});
    EXPECT_RAN(r, 0, TITLE + counted + CLOSING, "");
    EXPECT_EQ(s.read("out.txt"), "2,a,b,,E\r\n" + hex + ",,,,\r\n2,a,b,,E\r\n");
  }
  // A count in a group with its table, told bad in one record, is good in
  // the next.
  const std::string grouped =
      "       01 R.\n"
      "           05 G.\n"
      "              10 N PIC 9.\n"
      "              10 T PIC X OCCURS 1 TO 3 DEPENDING ON N.\n"
      "           05 E PIC X.\n";
  Ran g = Go(grouped, "9abcE2ab?F", {"--bad-data", "hex"});
  EXPECT_RAN(g, 0, TITLE + Summary(2) + "Field N: 0 empty, 1 bad\n" + CLOSING, "");
  EXPECT_EQ(s.read("out.txt"), "X'39',,,,E\r\n2,a,b,,F\r\n");
  // In the first record: found before the output is taken.
  s.write("out.txt", "old");
  Ran r = Go(kSmall, "9abcE", {});
  EXPECT_RAN(r, 1,
             TITLE + "Bad count in field N of record 1 at byte 0, bytes 1-1: X'39' is 9; T occurs 1 to 3 times\n" +
                 "No record was written: OUTPUT FILE out.txt was left as it was.\n" + CLOSING,
             "");
  EXPECT_EQ(s.read("out.txt"), "old");
}

// A bad count deep in a file is told with its record and byte on the
// threads as on one, the records before it written, on fixed records and
// on lines.
TEST_F(Occurs, BadCountOnTheThreads) {
  const size_t kRecords = 300000, kBad = 250001;
  std::string fixed, lines, want;
  for (size_t k = 1; k <= kRecords; ++k) {
    const std::string rec = k == kBad ? "7abcE" : k % 3 ? "2ab?F" : "3abcG";
    fixed += rec;
    lines += (k == kBad ? "7abcE" : k % 3 ? "2abF" : "3abcG") + std::string("\n");
    if (k < kBad) want += k % 3 ? "2,a,b,,F\r\n" : "3,a,b,c,G\r\n";
  }
  const size_t line_at = lines.find("7abcE");
  struct {
    std::vector<std::string> opts;
    const std::string &file;
    size_t at;
  } runs[] = {{{}, fixed, (kBad - 1) * 5}, {{"--raw", "--occurs", "shift"}, lines, line_at}};
  for (auto &run : runs) {
    for (const char *jobs : {"1", "8"}) {
      std::vector<std::string> opts = run.opts;
      opts.insert(opts.end(), {"--jobs", jobs});
      SCOPED_TRACE(testing::PrintToString(opts));
      Ran r = Go(kSmall, run.file, opts);
      EXPECT_RAN(r, 1,
                 TITLE + "Bad count in field N of record " + std::to_string(kBad) + " at byte " + std::to_string(run.at) +
                     ", bytes 1-1: X'37' is 7; T occurs 1 to 3 times\n" + CLOSING,
                 "");
      EXPECT_TRUE(s.read("out.txt") == want);
    }
  }
}

// Under shift a bad value after the table is told where it stands in
// this record, not where the copybook's most would put it.
TEST_F(Occurs, BadValuesTellTheirPlaceInTheRecord) {
  const std::string cpy =
      "       01 R.\n"
      "           05 N PIC 9.\n"
      "           05 T PIC X OCCURS 0 TO 3 DEPENDING ON N.\n"
      "           05 V PIC 99.\n";
  Ran r = Go(cpy, Rdw("0x1"), {"--rdw", "--occurs", "shift"});
  EXPECT_RAN(r, 1, TITLE + "Bad zoned decimal in field V of record 1 at byte 0, bytes 2-3: X'7831'\n" +
                      "No record was written: OUTPUT FILE out.txt was not created.\n" + CLOSING, "");
  r = Go(cpy, Rdw("2abx1"), {"--rdw", "--occurs", "shift"});
  EXPECT_EQ(r.out, TITLE + "Bad zoned decimal in field V of record 1 at byte 0, bytes 4-5: X'7831'\n" +
                       "No record was written: OUTPUT FILE out.txt was not created.\n" + CLOSING);
}

// What cannot be run is refused before anything is touched.
TEST_F(Occurs, Refusals) {
  struct {
    std::string entries;  // under 01 R. and 05 N PIC 9.
    std::vector<std::string> opts;
    std::string msg, err;
  } cases[] = {
      {"05 T PIC X OCCURS 1 TO 3 DEPENDING ON M.", {},
       "COPYBOOK FILE t.cpy, line 3: DEPENDING ON M, but no item M stands before the table.\n", ""},
      {"05 T PIC X OCCURS 1 TO 3 DEPENDING ON C.\n           05 C PIC 9.", {},
       "COPYBOOK FILE t.cpy, line 3: DEPENDING ON C, but no item C stands before the table.\n", ""},
      {"05 C PIC X.\n           05 T PIC X OCCURS 1 TO 3 DEPENDING ON C.", {},
       "COPYBOOK FILE t.cpy, line 4: DEPENDING ON C, but C is no whole number field of one occurrence.\n", ""},
      {"05 C PIC 9V9.\n           05 T PIC X OCCURS 1 TO 3 DEPENDING ON C.", {},
       "COPYBOOK FILE t.cpy, line 4: DEPENDING ON C, but C is no whole number field of one occurrence.\n", ""},
      {"05 C PIC ZZ9.\n           05 T PIC X OCCURS 1 TO 3 DEPENDING ON C.", {},
       "COPYBOOK FILE t.cpy, line 4: DEPENDING ON C, but C is no whole number field of one occurrence.\n", ""},
      {"05 C COMP-1.\n           05 T PIC X OCCURS 1 TO 3 DEPENDING ON C.", {},
       "COPYBOOK FILE t.cpy, line 4: DEPENDING ON C, but C is no whole number field of one occurrence.\n", ""},
      {"05 C PIC 9 OCCURS 2.\n           05 T PIC X OCCURS 1 TO 3 DEPENDING ON C.", {},
       "COPYBOOK FILE t.cpy, line 4: DEPENDING ON C, but C is no whole number field of one occurrence.\n", ""},
      {"05 G OCCURS 2.\n             10 C PIC 9.\n           05 T PIC X OCCURS 1 TO 3 DEPENDING ON C.", {},
       "COPYBOOK FILE t.cpy, line 5: DEPENDING ON C, but C stands in a table that does not hold T.\n", ""},
      {"05 G.\n             10 N PIC 9.\n           05 T PIC X OCCURS 1 TO 3 DEPENDING ON N.", {},
       "COPYBOOK FILE t.cpy, line 5: DEPENDING ON N names more than one item: qualify it with OF.\n", ""},
      {"05 C REDEFINES N PIC 9.\n           05 T PIC X OCCURS 1 TO 3 DEPENDING ON C.", {},
       "COPYBOOK FILE t.cpy, line 4: DEPENDING ON C, but C is in a REDEFINES or another record.\n", ""},
      {"05 T PIC X OCCURS 1 TO 3 DEPENDING ON N.\n           05 U REDEFINES T PIC X(3).", {},
       "COPYBOOK FILE t.cpy, line 4: REDEFINES of T, which holds OCCURS DEPENDING ON, is not supported.\n", ""},
      {"05 A PIC X(3).\n           05 U REDEFINES A.\n             10 T PIC X OCCURS 1 TO 3 DEPENDING ON N.", {},
       "COPYBOOK FILE t.cpy, line 4: OCCURS DEPENDING ON in a REDEFINES is not supported.\n", ""},
      {"05 T PIC X OCCURS 1 TO 3.", {}, "COPYBOOK FILE t.cpy, line 3: OCCURS 1 TO 3 needs DEPENDING ON its count.\n", ""},
      {"05 T PIC X OCCURS 4 TO 3 DEPENDING ON N.", {},
       "COPYBOOK FILE t.cpy, line 3: OCCURS 4 TO 3 has more for its fewest than its most.\n", ""},
      {"05 T PIC X OCCURS 1 TO UNBOUNDED DEPENDING ON N.", {},
       "COPYBOOK FILE t.cpy, line 3: OCCURS TO UNBOUNDED is not supported.\n", ""},
      {"05 T PIC X DEPENDING ON N.", {}, "COPYBOOK FILE t.cpy, line 3: DEPENDING ON stands in no OCCURS clause.\n", ""},
      {"05 T PIC X OCCURS 3 DEPENDING ON N DEPENDING ON N.", {},
       "COPYBOOK FILE t.cpy, line 3: two DEPENDING ON phrases.\n", ""},
      {"05 T PIC X OCCURS 3 DEPENDING ON.", {}, "COPYBOOK FILE t.cpy, line 3: DEPENDING ON needs the name of its count.\n", ""},
      {"05 T PIC X OCCURS 3 DEPENDING ON N.", {"--occurs", "shift"}, "",
       "Option --occurs shift needs records whose length the input gives: --rdw, --length-field or --raw\n"},
      {"05 T PIC X OCCURS 3 DEPENDING ON N.", {"--occurs", "shift", "--record", "9"}, "",
       "Option --occurs shift needs records whose length the input gives: --rdw, --length-field or --raw\n"},
      {"05 T PIC X OCCURS 3 DEPENDING ON N.", {"--occurs", "most"}, "", "Option --occurs needs max or shift, not most\n"},
      // Under shift a field after the table moves: no length can be read there.
      {"05 T PIC X OCCURS 1 TO 3 DEPENDING ON N.\n           05 L PIC 9(4) COMP.", {"--length-field", "L", "--occurs", "shift"},
       "Field L of the copybook stands after a table whose count is in the record; --length-field needs a field "
       "before it\n",
       ""},
      // The counts place every field of the copybook, in its order.
      {"05 T PIC X OCCURS 3 DEPENDING ON N.", {"--fields", "N"},
       "Option --fields cannot choose among the fields of COPYBOOK FILE t.cpy, whose tables depend on counts in the "
       "record (OCCURS DEPENDING ON).\n",
       ""},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.entries);
    s.write("out.txt", "keep me");
    Ran r = Go("       01 R.\n           05 N PIC 9.\n           " + c.entries + "\n", "1abc", c.opts);
    EXPECT_EQ(r.status, 2);
    if (c.err.empty())
      EXPECT_EQ(r.out, Refused(c.msg));
    else
      EXPECT_EQ(r.err, c.err + CLOSING);
    EXPECT_EQ(s.read("out.txt"), "keep me");
  }
  s.write("job.ctl", "in.dat\nout.txt\n1,2\n");
  Ran r = Quarnel({"job.ctl", "--occurs", "max", "-s"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "Option --occurs needs --copybook\n" + CLOSING);
}

// Records made here from values chosen at random, encoded by the rules of
// the formats (zoned with its sign over the last digit, packed decimal,
// big-endian binary), each with the CSV row it must give.
const std::string kGenCopybook =
    "       01 GEN.\n"
    "           05 KEY         PIC X(4).\n"
    "           05 CNT-Z       PIC 9(2).\n"
    "           05 CNT-P       PIC S9(3) COMP-3.\n"
    "           05 CNT-B       PIC 9(4) COMP.\n"
    "           05 TZ OCCURS 1 TO 4 TIMES DEPENDING ON CNT-Z.\n"
    "              10 TZ-NAME  PIC X(3).\n"
    "              10 TZ-AMT   PIC S9(5)V99 COMP-3.\n"
    "           05 MID         PIC X(2).\n"
    "           05 TP PIC S9(3) OCCURS 3 DEPENDING CNT-P.\n"
    "           05 CNT-IN      PIC 9.\n"
    "           05 TB OCCURS 0 TO 3 DEPENDING ON CNT-B OF GEN INDEXED BY IX.\n"
    "              10 TB-K     PIC X.\n"
    "              10 TB-N     PIC 9 OCCURS 1 TO 2 DEPENDING ON CNT-IN.\n"
    "           05 GRP OCCURS 2.\n"
    "              10 G-N      PIC 9.\n"
    "              10 G-T      PIC X(2) OCCURS 0 TO 2 DEPENDING ON G-N.\n"
    "           05 TAIL        PIC X(3).\n";

struct Gen {
  std::mt19937_64 rng;
  explicit Gen(unsigned long long seed) : rng(seed) {}
  long long Below(long long n) { return (long long)(rng() % (unsigned long long)n); }
  std::string Text(int n) {
    std::string t;
    for (int i = 0; i < n; ++i) t += (char)('A' + Below(26));
    return t;
  }
  // What stands where no item is counted: anything, bad numbers too.
  std::string Junk(size_t n) {
    std::string t;
    for (size_t i = 0; i < n; ++i) t += (char)(0x80 | Below(0x40));
    return t;
  }
};

std::string Digits(unsigned long long m, int n) {
  std::string d = std::to_string(m);
  return std::string((size_t)n - d.size(), '0') + d;
}

// ASCII zoned: the digits, the last one's sign over it ('{', A-I plus;
// '}', J-R minus) when signed.
std::string Zoned(long long v, int n, bool is_signed) {
  unsigned long long m = v < 0 ? 0ULL - (unsigned long long)v : (unsigned long long)v;
  std::string d = Digits(m, n);
  if (is_signed) d.back() = v < 0 ? "}JKLMNOPQR"[d.back() - '0'] : "{ABCDEFGHI"[d.back() - '0'];
  return d;
}

std::string Packed(long long v, int digits) {
  unsigned long long m = v < 0 ? 0ULL - (unsigned long long)v : (unsigned long long)v;
  std::string d = Digits(m, digits);
  if (d.size() % 2 == 0) d.insert(0, "0");
  std::string out;
  for (size_t i = 0; i + 1 < d.size(); i += 2) out += (char)((d[i] - '0') << 4 | (d[i + 1] - '0'));
  out += (char)((d.back() - '0') << 4 | (v < 0 ? 0xD : 0xC));
  return out;
}

std::string Binary2(unsigned v) { return Bytes({(int)(v >> 8) & 0xFF, (int)v & 0xFF}); }

std::string Decimal(long long v, int scale) {
  unsigned long long m = v < 0 ? 0ULL - (unsigned long long)v : (unsigned long long)v;
  std::string d = std::to_string(m);
  if (scale > 0) {
    if (d.size() <= (size_t)scale) d.insert(0, (size_t)scale + 1 - d.size(), '0');
    d.insert(d.size() - (size_t)scale, ".");
  }
  return (v < 0 && m != 0 ? "-" : "") + d;
}

// One record as the copybook's most places it (shift false: every item in
// its place, what is not counted junk) or shrunk to what is counted, and
// the cells it gives.
struct Record {
  std::string bytes, csv;
};

Record MakeRecord(Gen &g, bool shift) {
  std::string b, row;
  auto cell = [&](const std::string &v) { row += (row.empty() ? "" : ",") + v; };
  auto missing = [&](int cells, size_t bytes) {
    for (int i = 0; i < cells; ++i) cell("");
    if (!shift) b += g.Junk(bytes);
  };
  const std::string key = g.Text(4);
  const long long z = 1 + g.Below(4), p = g.Below(4), bc = g.Below(4), in = 1 + g.Below(2);
  b += key + Zoned(z, 2, false) + Packed(p, 3) + Binary2((unsigned)bc);
  cell(key), cell(std::to_string(z)), cell(std::to_string(p)), cell(std::to_string(bc));
  for (long long k = 0; k < z; ++k) {
    const std::string name = g.Text(3);
    const long long amt = g.Below(19999999) - 9999999;
    b += name + Packed(amt, 7);
    cell(name), cell(Decimal(amt, 2));
  }
  missing((int)(4 - z) * 2, (size_t)(4 - z) * 7);
  const std::string mid = g.Text(2);
  b += mid;
  cell(mid);
  for (long long k = 0; k < p; ++k) {
    const long long v = g.Below(1999) - 999;
    b += Zoned(v, 3, true);
    cell(Decimal(v, 0));
  }
  missing((int)(3 - p), (size_t)(3 - p) * 3);
  b += std::to_string(in);
  cell(std::to_string(in));
  for (long long k = 0; k < bc; ++k) {
    const std::string key1 = g.Text(1);
    b += key1;
    cell(key1);
    for (long long j = 0; j < in; ++j) {
      const long long d = g.Below(10);
      b += std::to_string(d);
      cell(std::to_string(d));
    }
    missing((int)(2 - in), (size_t)(2 - in));
  }
  missing((int)(3 - bc) * 3, (size_t)(3 - bc) * 3);
  for (int k = 0; k < 2; ++k) {
    const long long gn = g.Below(3);
    b += std::to_string(gn);
    cell(std::to_string(gn));
    for (long long j = 0; j < gn; ++j) {
      const std::string t = g.Text(2);
      b += t;
      cell(t);
    }
    missing((int)(2 - gn), (size_t)(2 - gn) * 2);
  }
  const std::string tail = g.Text(3);
  b += tail;
  cell(tail);
  return {b, row + "\r\n"};
}

const std::string kGenHeader =
    "KEY,CNT-Z,CNT-P,CNT-B,TZ-NAME_1,TZ-AMT_1,TZ-NAME_2,TZ-AMT_2,TZ-NAME_3,TZ-AMT_3,TZ-NAME_4,TZ-AMT_4,MID,"
    "TP_1,TP_2,TP_3,CNT-IN,TB-K_1,TB-N_1_1,TB-N_1_2,TB-K_2,TB-N_2_1,TB-N_2_2,TB-K_3,TB-N_3_1,TB-N_3_2,"
    "G-N_1,G-T_1_1,G-T_1_2,G-N_2,G-T_2_1,G-T_2_2,TAIL\r\n";

// Fixed records under max, value for value; the threads and the ranges of
// the file joined give the bytes of one thread.
TEST_F(Occurs, GeneratedFixedRecords) {
  const unsigned long long seed = std::random_device()();
  SCOPED_TRACE("seed " + std::to_string(seed));
  Gen g(seed);
  const int kRecords = 40000;
  std::string file, want = kGenHeader;
  for (int r = 0; r < kRecords; ++r) {
    Record rec = MakeRecord(g, false);
    ASSERT_EQ(rec.bytes.size(), 72u);
    file += rec.bytes;
    want += rec.csv;
  }
  s.write("t.cpy", kGenCopybook);
  s.write("job.ctl", "in.dat\nout.txt\n");
  s.write("in.dat", file);
  for (const char *jobs : {"1", "2", "3", "8"}) {
    Ran r = Quarnel({"job.ctl", "--copybook", "t.cpy", "--csv", "--header", "-s", "--jobs", jobs});
    SCOPED_TRACE(std::string("--jobs ") + jobs);
    EXPECT_RAN(r, 0, Done(kRecords), "");
    EXPECT_TRUE(s.read("out.txt") == want) << "--jobs " << jobs;
  }
  const size_t cuts[] = {0, 72 * 9000 + 17, 72 * 20000, 72 * 31111 + 71, file.size()};
  std::string joined;
  for (size_t i = 0; i + 1 < sizeof cuts / sizeof cuts[0]; ++i) {
    const std::string range = std::to_string(cuts[i]) + "-" + std::to_string(cuts[i + 1]);
    Ran r = Quarnel({"job.ctl", "--copybook", "t.cpy", "--csv", "--header", "-s", "--range", range, "--jobs", i % 2 ? "1" : "4"});
    EXPECT_EQ(r.status, 0) << range << r.out;
    joined += s.read("out.txt");
  }
  EXPECT_TRUE(joined == want);
}

// Records shrunk to their counts, behind descriptor words and as lines:
// the same cells, on one thread and on several.
TEST_F(Occurs, GeneratedShiftedRecords) {
  const unsigned long long seed = std::random_device()();
  SCOPED_TRACE("seed " + std::to_string(seed));
  Gen g(seed);
  const int kRecords = 40000;
  std::string words, lines, want = kGenHeader;
  for (int r = 0; r < kRecords;) {
    Record rec = MakeRecord(g, true);
    if (rec.bytes.find('\n') != std::string::npos) continue;  // a line holds no line feed
    words += Rdw(rec.bytes);
    lines += rec.bytes + "\n";
    want += rec.csv;
    ++r;
  }
  s.write("t.cpy", kGenCopybook);
  s.write("job.ctl", "in.dat\nout.txt\n");
  struct {
    const char *how;
    const std::string &file;
  } framings[] = {{"--rdw", words}, {"--raw", lines}};
  for (auto &f : framings) {
    s.write("in.dat", f.file);
    for (const char *jobs : {"1", "2", "3", "8"}) {
      Ran r = Quarnel({"job.ctl", "--copybook", "t.cpy", "--csv", "--header", "-s", f.how, "--occurs", "shift", "--jobs", jobs});
      SCOPED_TRACE(std::string(f.how) + " --jobs " + jobs);
      EXPECT_RAN(r, 0, Done(kRecords), "");
      EXPECT_TRUE(s.read("out.txt") == want) << f.how << " --jobs " << jobs;
    }
  }
}

// Each kind of count field, and the forms: the cells past a count are empty
// as an empty field is in each.
TEST_F(Occurs, CountKindsAndForms) {
  struct {
    std::string pic;
    std::string two;  // the count 2 in its bytes
  } kinds[] = {
      {"PIC 9(3)", "002"},
      {"PIC S9(3) SIGN LEADING SEPARATE", "+002"},
      {"PIC S9(5) COMP-3", Bytes({0x00, 0x00, 0x2C})},
      {"PIC 9(4) PACKED-DECIMAL", Bytes({0x00, 0x00, 0x2F})},
      {"PIC S9(4) BINARY", Bytes({0x00, 0x02})},
      {"PIC 9(9) COMP-5", Bytes({0, 0, 0, 2})},
  };
  for (auto &k : kinds) {
    SCOPED_TRACE(k.pic);
    const std::string cpy = "       01 R.\n           05 C " + k.pic +
                            ".\n           05 T PIC 9 OCCURS 3 DEPENDING ON C.\n           05 E PIC X.\n";
    Ran r = Go(cpy, k.two + "12xE", {});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(s.read("out.txt"), "2,1,2,,E\r\n");
    EXPECT_EQ(Quarnel({"job.ctl", "--copybook", "t.cpy", "-s", "-d"}).status, 0);
    EXPECT_EQ(s.read("out.txt"), "\"2\",\"1\",\"2\",\"\",\"E\"\r\n");
    Ran plain = Quarnel({"job.ctl", "--copybook", "t.cpy", "-s"});
    EXPECT_EQ(plain.status, 0);
    EXPECT_EQ(s.read("out.txt"), "212E\r\n");
  }
}

}  // namespace
