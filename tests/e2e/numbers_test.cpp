// Copybook values beyond the plain kinds: LOW-VALUES text, zoned numbers
// with their zeros kept, floating point, edited pictures. Every expected
// value is made here from the formats' definitions, not by the program.
#include <charconv>
#include <cmath>
#include <cstring>
#include <random>
#include <cstdint>
#include <string>
#include <vector>

#include "e2e.h"

using namespace std::string_literals;

namespace {

class Numbers : public E2E {
 protected:
  // A job of one copybook over the records, with the options.
  Ran Run(const std::string &copybook, const std::string &input, std::vector<std::string> opts) {
    s.write("rec.cpy", copybook);
    std::vector<std::string> args = {"--copybook", "rec.cpy", "-s"};
    args.insert(args.end(), opts.begin(), opts.end());
    return Job("", input, args);
  }
};

std::string Card(std::initializer_list<std::string> lines) {
  std::string text;
  for (const std::string &l : lines) text += "       " + l + "\n";
  return text;
}

std::string Hex(const std::string &h) {
  std::string out;
  for (size_t i = 0; i + 1 < h.size(); i += 2) out += (char)std::stoi(h.substr(i, 2), nullptr, 16);
  return out;
}

// A text field of X'00' alone is empty in a copybook's records; with
// --trim so is X'00' at its ends. Text with other bytes keeps its NULs, and
// a control file's fields are bytes as ever.
TEST_F(Numbers, LowValuesText) {
  const std::string book = Card({"01 R.", "   05 A PIC X(4).", "   05 N PIC 9(2).", "   05 B PIC X(3)."});
  const std::string ascii = "\0\0\0\0" "12" "\0A\0" "AB\0\0" "\0\0" "\0\0\0"s;
  const std::string ebcdic = Hex("00000000F1F200C100" "C1C200000000000000");
  struct {
    std::vector<std::string> opts;
    std::string in, out;
  } cases[] = {
      // In CSV an empty text is "", an empty number nothing.
      {{"--csv"}, ascii, "\"\",12,\0A\0\r\nAB\0\0,,\"\"\r\n"s},
      {{"--csv", "--trim"}, ascii, "\"\",12,A\r\nAB,,\"\"\r\n"},
      {{"-d"}, ascii, "\"\",\"12\",\"\0A\0\"\r\n\"AB\0\0\",\"\",\"\"\r\n"s},
      {{}, ascii, "12\0A\0\r\nAB\0\0\r\n"s},
      {{"--csv", "--code-page", "037"}, ebcdic, "\"\",12,\0A\0\r\nAB\0\0,,\"\"\r\n"s},
      {{"--csv", "--code-page", "037", "--trim"}, ebcdic, "\"\",12,A\r\nAB,,\"\"\r\n"},
  };
  for (auto &c : cases) {
    Ran r = Run(book, c.in, c.opts);
    EXPECT_RAN(r, 0, TITLE + Summary(2) + "Field N: 1 empty, 0 bad\n" + CLOSING, "");
    EXPECT_EQ(s.read("out.txt"), c.out) << testing::PrintToString(c.opts);
  }
  Ran r = Job("1,4\n", ascii.substr(0, 9), {"-s", "--csv", "--record", "9"});
  EXPECT_RAN(r, 0, Done(1), "");
  EXPECT_EQ(s.read("out.txt"), "\0\0\0\0\r\n"s);
}

// --keep-zeros: zoned numbers with every digit, a minus before them, never
// -0; packed numbers as ever. EBCDIC zones and ASCII alike.
TEST_F(Numbers, KeepZeros) {
  const std::string book = Card({"01 R.", "   05 ZIP PIC 9(5).", "   05 S PIC S9(5).", "   05 L PIC S9(3) SIGN LEADING SEPARATE.",
                                 "   05 AMT PIC 9(5)V99.", "   05 BIG PIC 99PPP.", "   05 P PIC S9(3) COMP-3."});
  const std::string ascii = "00123" "0012L" "-007" "0001250" "01" "\x01\x2c"
                            "00000" "0000}" "+000" "0000000" "00" "\x00\x0d"s;
  const std::string ebcdic = Hex("F0F0F1F2F3" "F0F0F1F2D3" "60F0F0F7" "F0F0F0F1F2F5F0" "F0F1" "012C"
                                 "F0F0F0F0F0" "F0F0F0F0D0" "4EF0F0F0" "F0F0F0F0F0F0F0" "F0F0" "000D");
  const std::string kept = "00123,-00123,-007,00012.50,01000,12\r\n00000,00000,000,00000.00,00000,0\r\n";
  const std::string plain = "123,-123,-7,12.50,1000,12\r\n0,0,0,0.00,0,0\r\n";
  struct {
    std::vector<std::string> opts;
    std::string in, out;
  } cases[] = {
      {{"--keep-zeros"}, ascii, kept},
      {{"--keep-zeros", "--code-page", "037"}, ebcdic, kept},
      {{}, ascii, plain},
      {{"--code-page", "037"}, ebcdic, plain},
  };
  for (auto &c : cases) {
    std::vector<std::string> opts = c.opts;
    opts.push_back("--csv");
    Ran r = Run(book, c.in, opts);
    EXPECT_RAN(r, 0, TITLE + Summary(2) + CLOSING, "");
    EXPECT_EQ(s.read("out.txt"), c.out) << testing::PrintToString(c.opts);
  }
  s.write("out.txt", "keep me");
  Ran r = Job("1,5\n", "00123", {"-s", "--keep-zeros"});
  EXPECT_RAN(r, 2, "", "Option --keep-zeros needs --copybook\n" + CLOSING);
  EXPECT_EQ(s.read("out.txt"), "keep me");
}

// EBCDIC 037 for the characters of edited numbers.
std::string Ebcdic(const std::string &ascii) {
  const std::string from = "0123456789 .,+-$*/CRDB\0"s, to = Hex("F0F1F2F3F4F5F6F7F8F9404B6B4E605B5C61C3D9C4C200");
  std::string out;
  for (char c : ascii) out += to[from.find(c)];
  return out;
}

std::string HexText(const std::string &bytes) {
  std::string h = "X'";
  for (unsigned char b : bytes) h += "0123456789ABCDEF"[b >> 4], h += "0123456789ABCDEF"[b & 15];
  return h + "'";
}

// Edited pictures: texts of the picture's width, each a record, read as
// programs write them (X'00' padding as blanks); a bad one kept as its
// bytes.
TEST_F(Numbers, EditedPictures) {
  const char *kBad = nullptr;
  struct Text {
    std::string text;
    const char *value;  // nullptr: bad; "": empty
  };
  struct {
    std::string picture;
    std::vector<Text> texts;
  } cases[] = {
      {"ZZZ,ZZ9.99-",
       {{"   1,234.50", "1234.50"}, {"1,234.50   ", "1234.50"}, {"  1,234.50-", "-1234.50"}, {"-1,234.50  ", "-1234.50"},
        {"  1234.50CR", "-1234.50"}, {"    12.5 DB", "-12.50"}, {"   +$12.00 ", "12.00"}, {"      .5   ", "0.50"},
        {"           ", ""}, {"12.50\0\0\0\0\0\0"s, "12.50"}, {"     0.00- ", "0.00"}, {"  **,*12.00", "12.00"}, {"    12.345 ", kBad}, {"1234567.00 ", kBad},
        {"   12-34   ", kBad}, {"  -12.50-  ", kBad}, {"     .     ", kBad}, {"   1.2.3   ", kBad}}},
      {"S9(3).99", {{"123.45", "123.45"}, {"-12.50", "-12.50"}, {"12.5- ", "-12.50"}, {"1234.5", kBad}, {"      ", ""}}},
      {"9(8)+", {{"00001234+", "1234"}, {"00001234-", "-1234"}, {"+1234    ", "1234"}, {"123456789", kBad}}},
      {"Z(8)-", {{"     123-", "-123"}, {"      12 ", "12"}, {"12       ", "12"}, {"       0 ", "0"}}},
      {"-9(4).99", {{"-0012.50", "-12.50"}, {" 0012.50", "12.50"}, {"12.50CR ", "-12.50"}, {"12.5.0  ", kBad}}},
      {"$$,$$9.99", {{"   $12.50", "12.50"}, {"$1,234.50", "1234.50"}, {"   -12.50", kBad}}},
      {"99/99/99", {{"12/31/99", "123199"}, {"        ", ""}}},
      // A comma stands where the picture groups digits, counted from the
      // point: "1,50" is no 150 but a decimal comma the picture has not.
      {"ZZZ,ZZ9.99", {{"      1,50", kBad}, {"      1,5 ", kBad}, {"  1,2,3.00", kBad}, {"1.234,5   ", kBad}, {" 1,000.00 ", "1000.00"}, {"001,234.00", "1234.00"}}},
      // A V places the point without writing it: its decimals are the last digits.
      {"ZZ9V99", {{"12345", "123.45"}, {"  145", "1.45"}, {"145  ", "1.45"}, {"    5", "0.05"}, {" 1.45", kBad}}},
      {"-ZZ,ZZ9V9", {{"-12,3456", "-12345.6"}, {"     123", "12.3"}, {"  1,2345", "1234.5"}, {"  12,345", kBad}}},
      // Stars alone are a zero only where the picture protects with them;
      // elsewhere they are what a writer puts for a value it could not fit.
      {"ZZZ9", {{"****", kBad}, {"**.*", kBad}, {"  12", "12"}}},
      {"***.**", {{"***.**", "0.00"}, {"**1.50", "1.50"}}},
      {"Z,ZZ,ZZ9", {{"1,23,456", "123456"}, {"  23,456", "23456"}, {"  2,3456", kBad}, {" 123,456", "123456"}}},
  };
  for (auto &c : cases) {
    for (bool ebcdic : {false, true}) {
      SCOPED_TRACE(c.picture + (ebcdic ? " in EBCDIC" : ""));
      std::string in, out;
      unsigned long long empty = 0, bad = 0;
      for (const Text &t : c.texts) {
        const std::string bytes = ebcdic ? Ebcdic(t.text) : t.text;
        in += bytes;
        // A record of one empty field is "", which no reader takes for no line.
        out += (!t.value ? HexText(bytes) : *t.value ? std::string(t.value) : "\"\"") + "\r\n";
        empty += t.value && !*t.value;
        bad += !t.value;
      }
      std::vector<std::string> opts = {"--csv", "--bad-data", "hex"};
      if (ebcdic) opts.insert(opts.end(), {"--code-page", "037"});
      Ran r = Run(Card({"01 R.", "   05 V PIC " + c.picture + "."}), in, opts);
      const std::string counts = empty || bad ? "Field V: " + std::to_string(empty) + " empty, " + std::to_string(bad) + " bad\n" : "";
      EXPECT_RAN(r, 0, TITLE + Summary(c.texts.size()) + counts + CLOSING, "");
      EXPECT_EQ(s.read("out.txt"), out);
    }
  }
  // Bad data stops the run by default, told by its kind.
  Ran r = Run(Card({"01 R.", "   05 V PIC Z(3).99."}), "  1.5012.345", {"--csv"});
  EXPECT_RAN(r, 1, TITLE + "Bad edited number in field V of record 2 at byte 6, bytes 1-6: X'31322E333435'\n" + CLOSING, "");
  EXPECT_EQ(s.read("out.txt"), "1.50\r\n");
}

// BLANK WHEN ZERO: blanks are the value 0, not an empty field; X'00' is
// still no value, and without the clause blanks are empty as ever.
TEST_F(Numbers, BlankWhenZero) {
  const std::string book = Card({"01 R.", "   05 E PIC ZZ9.99 BLANK WHEN ZERO.", "   05 N PIC 9(3) BLANK ZERO.",
                                 "   05 P PIC ZZ9.99.", "   05 X PIC X."});
  const std::string ascii = "      " "   " "      " "x" "\0\0\0\0\0\0" "\0\0\0" "  1.50" "x"s;
  const std::string ebcdic = Hex("404040404040" "404040" "404040404040" "A7" "000000000000" "000000" "4040F14BF5F0" "A7");
  struct {
    std::vector<std::string> opts;
    std::string in, out;
  } cases[] = {
      {{}, ascii, "0.00,0,,x\r\n,,1.50,x\r\n"},
      {{"--keep-zeros"}, ascii, "0.00,000,,x\r\n,,1.50,x\r\n"},
      {{"--code-page", "037"}, ebcdic, "0.00,0,,x\r\n,,1.50,x\r\n"},
  };
  for (auto &c : cases) {
    std::vector<std::string> opts = c.opts;
    opts.push_back("--csv");
    Ran r = Run(book, c.in, opts);
    EXPECT_RAN(r, 0, TITLE + Summary(2) + "Field E: 1 empty, 0 bad\nField N: 1 empty, 0 bad\nField P: 1 empty, 0 bad\n" + CLOSING, "");
    EXPECT_EQ(s.read("out.txt"), c.out) << testing::PrintToString(c.opts);
  }
}

template <class T>
std::string Shortest(T v) {
  char text[64];
  return std::string(text, std::to_chars(text, text + sizeof text, v).ptr);
}

std::string BigEndian(uint64_t bits, int bytes) {
  std::string out;
  for (int i = bytes - 1; i >= 0; --i) out += (char)(bits >> (8 * i) & 0xFF);
  return out;
}

// IBM hexadecimal floating point from its definition: v = F * 16^E with
// F in [1/16, 1), the sign bit, E + 64 in 7 bits, F in 24 or 56 bits. Only
// for values it holds exactly.
std::string Hfp(double v, int bytes) {
  const int bits = bytes == 4 ? 24 : 56;
  if (v == 0) return BigEndian((uint64_t)std::signbit(v) << (bits + 7), bytes);
  int exp2;
  std::frexp(v, &exp2);
  const int e16 = (int)std::ceil(exp2 / 4.0);
  const double f = std::ldexp(std::fabs(v), bits - 4 * e16);
  EXPECT_EQ(f, std::floor(f)) << v;
  const uint64_t word = (uint64_t)(v < 0) << (bits + 7) | (uint64_t)(e16 + 64) << bits | (uint64_t)f;
  return BigEndian(word, bytes);
}

std::string Ieee(float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, 4);
  return BigEndian(bits, 4);
}
std::string Ieee(double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, 8);
  return BigEndian(bits, 8);
}

// COMP-1 and COMP-2 of values chosen at random, IBM's and IEEE's: each the
// shortest text of the same value. -0 is 0.
TEST_F(Numbers, Floats) {
  const std::string book = Card({"01 R.", "   05 S COMP-1.", "   05 D USAGE COMP-2.", "   05 N PIC X(2)."});
  std::mt19937_64 rng(20270101);
  std::vector<std::pair<float, double>> values = {{0.0f, 0.0}, {-0.0f, -0.0}, {1.0f, -118.625}, {0.5f, 1e75}, {-3.0f, 1e-78}};
  for (int i = 0; i < 60; ++i) {
    // Up to 21 bits for a COMP-1, 53 for a COMP-2: all a fraction holds.
    const int shift = (int)(rng() % 80) - 40;
    float f = std::ldexp((float)(rng() % (1 << 21)), shift) * (rng() % 2 ? 1 : -1);
    double d = std::ldexp((double)(rng() >> 11), (int)(rng() % 400) - 200) * (rng() % 2 ? 1 : -1);
    values.push_back({f, d});
  }
  std::string ibm, ieee, out;
  for (auto [f, d] : values) {
    ibm += Hfp(f, 4) + Hfp(d, 8) + "ok";
    ieee += Ieee(f) + Ieee(d) + "ok";
    out += (f == 0 ? "0" : Shortest(f)) + "," + (d == 0 ? "0" : Shortest(d)) + ",ok\r\n";
  }
  Ran r = Run(book, ibm, {"--csv"});
  EXPECT_RAN(r, 0, TITLE + Summary(values.size()) + CLOSING, "");
  EXPECT_EQ(s.read("out.txt"), out);
  r = Run(book, ieee, {"--csv", "--float", "ieee"});
  EXPECT_RAN(r, 0, TITLE + Summary(values.size()) + CLOSING, "");
  EXPECT_EQ(s.read("out.txt"), out);
  r = Run(book, ibm, {"--csv", "--float=ibm"});
  EXPECT_EQ(s.read("out.txt"), out);
  // IEEE's extremes; what no IEEE value is, is bad data.
  r = Run(book, Ieee(std::ldexp(1.0f, -149)) + Ieee(5e-324) + "ok", {"--csv", "--float", "ieee"});
  EXPECT_EQ(s.read("out.txt"), Shortest(std::ldexp(1.0f, -149)) + ",5e-324,ok\r\n");
  struct {
    std::vector<std::string> opts;
    std::string rec, msg;
  } bad[] = {
      {{"--float", "ieee"}, Hex("7FC00000") + Ieee(1.0) + "ok",
       "Bad IEEE floating-point number in field S of record 1 at byte 0, bytes 1-4: X'7FC00000'\n"},
      {{"--float", "ieee"}, Ieee(1.0f) + Hex("FFF0000000000000") + "ok",
       "Bad IEEE floating-point number in field D of record 1 at byte 0, bytes 5-12: X'FFF0000000000000'\n"},
      {{}, Hex("61100000") + Hfp(1.0, 8) + "ok",
       "Bad hexadecimal floating-point number in field S of record 1 at byte 0, bytes 1-4: X'61100000'\n"},
  };
  for (auto &c : bad) {
    s.write("out.txt", "old");
    std::vector<std::string> opts = c.opts;
    opts.push_back("--csv");
    r = Run(book, c.rec, opts);
    EXPECT_RAN(r, 1, TITLE + c.msg + "No record was written: OUTPUT FILE out.txt was left as it was.\n" + CLOSING, "");
    EXPECT_EQ(s.read("out.txt"), "old");
  }
  r = Run(book, Hex("61100000") + Hfp(1.0, 8) + "ok", {"--csv", "--bad-data", "hex"});
  EXPECT_RAN(r, 0, TITLE + Summary(1) + "Field S: 0 empty, 1 bad\n" + CLOSING, "");
  EXPECT_EQ(s.read("out.txt"), "X'61100000',1,ok\r\n");
  r = Job("1,4\n", "abcd", {"-s", "--float", "ieee"});
  EXPECT_RAN(r, 2, "", "Option --float needs --copybook\n" + CLOSING);
  r = Run(book, ibm, {"--float", "vax"});
  EXPECT_RAN(r, 2, "", "Option --float needs ibm or ieee, not vax\n" + CLOSING);
}

}  // namespace
