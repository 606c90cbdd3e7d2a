// Copybook values beyond the plain kinds: LOW-VALUES text, zoned numbers
// with their zeros kept, floating point, edited pictures. Every expected
// value is made here from the formats' definitions, not by the program.
#include <cmath>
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

}  // namespace
