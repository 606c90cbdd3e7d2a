// What a loader takes for NULL: an unquoted empty cell, or --null's text,
// for a number that holds none; an empty text "", and any cell that reads
// as the NULL text in quotes, so that none loads as NULL.
#include <string>
#include <vector>

#include "e2e.h"

namespace {

class Null : public E2E {};

// A record of the copybook below: A PIC 9(3), B PIC X(4), C PIC S9(3)V9
// COMP-3; a number is its value in tenths for C, or nothing for blanks or
// zeros (empty), or bad bytes.
const char kCopybook[] =
    "       01 R.\n"
    "          05 A PIC 9(3).\n"
    "          05 B PIC X(4).\n"
    "          05 C PIC S9(3)V9 COMP-3.\n";

struct Number {
  enum Kind { kValue, kEmpty, kBad } kind;
  long long value;
};

// Unsigned ASCII zoned digits, as IBM's DISPLAY stores them.
std::string Zoned(const Number &n, int digits) {
  if (n.kind == Number::kEmpty) return std::string((size_t)digits, ' ');
  if (n.kind == Number::kBad) return std::string((size_t)digits, 'X');
  std::string d = std::to_string(n.value);
  return std::string((size_t)digits - d.size(), '0') + d;
}

// Packed decimal: a digit a nibble, the sign (C plus, D minus) in the last.
std::string Packed(const Number &n, int digits) {
  const int bytes = digits / 2 + 1;
  if (n.kind == Number::kEmpty) return std::string((size_t)bytes, '\0');
  if (n.kind == Number::kBad) return std::string((size_t)bytes, '\xAA');
  std::string d = std::to_string(n.value < 0 ? -n.value : n.value);
  d = std::string((size_t)(2 * bytes - 1) - d.size(), '0') + d;
  std::string out;
  for (int i = 0; i < bytes; ++i) {
    int hi = d[2 * i] - '0';
    int lo = i + 1 < bytes ? d[2 * i + 1] - '0' : (n.value < 0 ? 0xD : 0xC);
    out += (char)(hi << 4 | lo);
  }
  return out;
}

// The exact decimal text of a value in units of 10^-scale.
std::string Decimal(long long v, int scale) {
  std::string d = std::to_string(v < 0 ? -v : v);
  if (scale > 0) {
    if (d.size() <= (size_t)scale) d.insert(0, (size_t)scale + 1 - d.size(), '0');
    d.insert(d.size() - (size_t)scale, ".");
  }
  return (v < 0 ? "-" : "") + d;
}

struct Rec {
  Number a;
  std::string b;
  Number c;
};
const Rec kRecs[] = {
    {{Number::kValue, 12}, "ABCD", {Number::kValue, 1234}},
    {{Number::kEmpty, 0}, "NULL", {Number::kEmpty, 0}},
    {{Number::kValue, 0}, "    ", {Number::kValue, -50}},
    {{Number::kBad, 0}, "\\N  ", {Number::kBad, 0}},
    {{Number::kValue, 120}, " 12 ", {Number::kValue, 1}},
};

std::string Bytes(const Rec &r) { return Zoned(r.a, 3) + r.b + Packed(r.c, 4); }

// The model: a number's cell, a trimmed text's cell, under --null's text.
std::string NumberCell(const Number &n, int scale, const std::string *null_text) {
  if (n.kind != Number::kValue) return null_text ? *null_text : "";
  std::string t = Decimal(n.value, scale);
  return null_text && t == *null_text ? "\"" + t + "\"" : t;
}
std::string TextCell(std::string t, const std::string *null_text) {
  t.erase(0, t.find_first_not_of(' '));
  t.erase(t.find_last_not_of(' ') + 1);
  return t.empty() || (null_text && t == *null_text) ? "\"" + t + "\"" : t;
}

TEST_F(Null, NumbersAndTextsAsLoadersTellThem) {
  std::string input;
  for (const Rec &r : kRecs) input += Bytes(r);
  s.write("r.cpy", kCopybook);
  s.write("in.dat", input);
  const std::vector<std::vector<std::string>> nulls = {{}, {"\\N"}, {"NULL"}, {"12"}, {"-5.0"}, {""}};
  for (const auto &given : nulls) {
    const std::string *null_text = given.empty() ? nullptr : &given[0];
    std::string want;
    for (const Rec &r : kRecs)
      want += NumberCell(r.a, 0, null_text) + "," + TextCell(r.b, null_text) + "," + NumberCell(r.c, 1, null_text) + "\n";
    std::vector<std::string> args = {"--copybook", "r.cpy", "--input", "in.dat", "--output", "-", "--csv", "--trim",
                                     "--lf", "--quiet", "--bad-data", "empty"};
    if (null_text) args.insert(args.end(), {"--null", *null_text});
    Ran r = Quarnel(args);
    SCOPED_TRACE(null_text ? *null_text : "no --null");
    EXPECT_RAN(r, 0, want, "2 bad values let through: A 1, C 1\n");
  }
}

// The blocks of the threads write what one thread writes.
TEST_F(Null, OnTheThreads) {
  std::string input, want;
  const std::string null_text = "NULL";
  for (int i = 0; i < 150000; ++i) {
    const Rec &r = kRecs[i % 5];
    input += Bytes(r);
    want += NumberCell(r.a, 0, &null_text) + "," + TextCell(r.b, &null_text) + "," + NumberCell(r.c, 1, &null_text) + "\n";
  }
  s.write("r.cpy", kCopybook);
  s.write("in.dat", input);
  Ran r = Quarnel({"--copybook", "r.cpy", "--input", "in.dat", "--output", "out.csv", "--csv", "--trim", "--lf",
                   "--quiet", "--bad-data", "empty", "--null", "NULL", "--jobs", "4"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_TRUE(s.read("out.csv") == want);
}

// A control file's CSV has no numbers: an empty field stays as it was
// unless --null asks a loader to tell NULL from text.
TEST_F(Null, ControlFileFields) {
  const std::string input = "abc    \nab\n\\N \n";
  struct {
    std::vector<std::string> opts;
    std::string out;
  } cases[] = {
      {{}, "abc,\nab,\n\\N,\n"},
      {{"--null", "\\N"}, "abc,\"\"\nab,\"\"\n\"\\N\",\"\"\n"},
      {{"--null", "ab"}, "abc,\"\"\n\"ab\",\"\"\n\\N,\"\"\n"},
  };
  for (auto &c : cases) {
    std::vector<std::string> opts = {"--csv", "--trim", "--lf", "-s"};
    opts.insert(opts.end(), c.opts.begin(), c.opts.end());
    Ran r = Job("1,3\n4,4\n", input, opts);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(s.read("out.txt"), c.out);
  }
}

// What would cut the cell or the line, or would not fit a number's room,
// is refused before anything is opened, the output left as it was.
TEST_F(Null, RefusedTexts) {
  const std::string need = "a text of at most 48 bytes without quotes, commas or line ends";
  struct {
    std::vector<std::string> opts;
    std::string msg;
  } cases[] = {
      {{"--null", "N"}, "Option --null needs --csv\n"},
      {{"-d", "--null", "N"}, "Option --null needs --csv\n"},
      {{"--csv", "--null", "a,b"}, "Option --null needs " + need + ", not a,b\n"},
      {{"--csv", "--null", "\"N\""}, "Option --null needs " + need + ", not \"N\"\n"},
      {{"--csv", "--null", "a\nb"}, "Option --null needs " + need + ", not a\nb\n"},
      {{"--csv", "--null", "a\rb"}, "Option --null needs " + need + ", not a\rb\n"},
      {{"--csv", "--null", std::string(49, 'N')}, "Option --null needs " + need + ", not " + std::string(49, 'N') + "\n"},
  };
  for (auto &c : cases) {
    s.write("out.txt", "old");
    Ran r = Job("1,2\n", "abc\n", c.opts);
    EXPECT_RAN(r, 2, "", c.msg + CLOSING);
    EXPECT_EQ(s.read("out.txt"), "old");
  }
  Ran r = Job("1,2\n", "abc\n", {"--csv", "--null", std::string(48, 'N'), "-s", "--lf"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(s.read("out.txt"), "ab\n");
}

}  // namespace
