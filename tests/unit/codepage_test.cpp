#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "decode/codepage.h"
#include "support.h"

using namespace decode;

namespace {

// The buffer is made for the worst case, kMaxUtf8PerByte bytes of output for each byte of input,
// because DecodeText is given no output size. Its result is the number of bytes written, and the
// string is cut to that.
std::string Decode(const CodePage *cp, const std::string &in) {
  std::string out(kMaxUtf8PerByte * in.size(), '\0');
  out.resize(DecodeText(cp, (const unsigned char *)in.data(), in.size(), (unsigned char *)out.data()));
  return out;
}

// The count of 1 makes byte 0 a string holding one NUL; built from a C string it would be empty.
std::string Byte(int b) { return std::string(1, (char)b); }

// U+FFFD in UTF-8, which the tests take as the mark of a byte that the page leaves undefined.
const char kUndefined[] = "\xEF\xBF\xBD";

// Every page, and the name the system's converter knows it by.
const struct {
  const char *ours, *iconv;
} kPages[] = {
    {"037", "IBM037"},   {"273", "IBM273"},       {"277", "IBM277"},     {"278", "IBM278"},   {"280", "IBM280"},
    {"284", "IBM284"},   {"285", "IBM285"},       {"297", "IBM297"},     {"500", "IBM500"},   {"871", "IBM871"},
    {"1047", "IBM1047"}, {"1140", "IBM1140"},     {"1141", "IBM1141"},   {"1142", "IBM1142"}, {"1143", "IBM1143"},
    {"1144", "IBM1144"}, {"1145", "IBM1145"},     {"1146", "IBM1146"},   {"1147", "IBM1147"}, {"1148", "IBM1148"},
    {"1149", "IBM1149"}, {"437", "IBM437"},       {"850", "IBM850"},     {"852", "IBM852"},   {"858", "IBM858"},
    {"1250", "CP1250"},  {"1252", "CP1252"},      {"8859-1", "ISO-8859-1"}, {"8859-15", "ISO-8859-15"},
};

// Whether s is one UTF-8 sequence of one character, shortest form.
bool OneCharacter(const std::string &s) {
  // Unsigned, since a plain char may be signed and bytes from 0x80 up would then compare as
  // negative.
  const unsigned char *u = (const unsigned char *)s.data();
  if (s.size() == 1) return u[0] < 0x80;
  // A lead byte of 0xC0 or 0xC1 would spell a character below 0x80 in two bytes, so the range
  // begins at 0xC2.
  if (s.size() == 2) return u[0] >= 0xC2 && u[0] <= 0xDF && (u[1] & 0xC0) == 0x80;
  // After 0xE0 the second byte must be at least 0xA0: E0 9F BF would be U+07FF, which fits in two
  // bytes.
  if (s.size() == 3)
    return (u[0] & 0xF0) == 0xE0 && (u[1] & 0xC0) == 0x80 && (u[2] & 0xC0) == 0x80 && (u[0] > 0xE0 || u[1] >= 0xA0);
  // An empty string ends here, and so does a sequence of four bytes: no page is expected to hold a
  // character above U+FFFF.
  return false;
}

std::string IconvPath() {
  // The first path that exists wins; an empty result tells the caller to skip its test.
  for (const char *p : {"/usr/bin/iconv", "/bin/iconv"})
    if (std::filesystem::exists(p)) return p;
  return "";
}

// Each byte of each page against the system's converter: the bytes the
// page defines in one run, which must give the same characters in the same
// order (UTF-8 cuts back into them one way only); each byte it leaves
// undefined alone, which the converter must refuse.
TEST(CodePage, EveryByteAsIconvHasIt) {
  const std::string iconv = IconvPath();
  if (iconv.empty()) GTEST_SKIP() << "iconv is not installed";
  Scratch dir;
  int checked = 0;
  for (auto &p : kPages) {
    const CodePage *cp = FindCodePage(p.ours);
    ASSERT_NE(cp, nullptr) << p.ours;
    std::string empty;
    // Converting no input at all asks only whether the converter knows the page. One it does not
    // know is passed over, not counted as a failure.
    if (RunProgram({iconv, "-f", p.iconv, "-t", "UTF-8"}, dir.dir(), &empty).status != 0) continue;
    // These two grow in step: the bytes that go to the converter, and the characters this library
    // makes of them.
    std::string defined, ours;
    for (int b = 0; b < 256; ++b) {
      std::string one = Decode(cp, Byte(b));
      EXPECT_TRUE(OneCharacter(one)) << p.ours << " byte " << b;
      if (one == kUndefined) {
        // Sent by itself, because in a longer run a refusal would not show which byte caused it.
        std::string in = Byte(b);
        EXPECT_NE(RunProgram({iconv, "-f", p.iconv, "-t", "UTF-8"}, dir.dir(), &in).status, 0)
            << p.ours << " byte " << b << " is undefined here but not in iconv";
      } else {
        defined += Byte(b);
        ours += one;
      }
    }
    // One run for a page's defined bytes saves starting a process for each of them.
    Ran ran = RunProgram({iconv, "-f", p.iconv, "-t", "UTF-8"}, dir.dir(), &defined);
    EXPECT_EQ(ran.status, 0) << p.ours << ": " << ran.err;
    EXPECT_EQ(ran.out, ours) << p.ours;
    ++checked;
  }
  // Without this the test would pass although it had compared nothing.
  if (checked == 0) GTEST_SKIP() << "iconv knows none of the pages";
}

// The fast path for ASCII runs gives what byte after byte gives, wherever
// the runs begin and end.
TEST(CodePage, WholeFieldsAsByteAfterByte) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += Byte(b);
  // Some literals are split because a hex escape takes every hex digit that follows: "\xE9cdef"
  // would be read as one oversized escape. The texts put a byte above 0x7F after two ASCII bytes,
  // after eight, at the very end and alone.
  const std::string texts[] = {all, "plain ASCII text of more than eight bytes", "ab\xE9" "cdefghijk\x80", "\xFF",
                               "12345678\xC4" "12345678"};
  for (auto &p : kPages) {
    const CodePage *cp = FindCodePage(p.ours);
    for (const std::string &t : texts) {
      // Starting 0, 1 and 2 bytes in moves the runs against any grouping of bytes in the decoder.
      // The second condition keeps the one-byte text to a single round.
      for (size_t from = 0; from < 3 && from < t.size(); ++from) {
        std::string in = t.substr(from), bytewise;
        // The reference: a call with one byte has no run to speed up.
        for (char c : in) bytewise += Decode(cp, std::string(1, c));
        EXPECT_EQ(Decode(cp, in), bytewise) << p.ours;
      }
    }
  }
}

TEST(CodePage, KnownCharacters) {
  // Several rows tell apart pages that are nearly alike: 0xD5 is a dotless i in 850 but the euro
  // sign in 858, and 0xA4 is the currency sign in 8859-1 but the euro sign in 8859-15.
  struct {
    const char *page;
    int byte;
    const char *utf8;
  } cases[] = {
      {"037", 0xC1, "A"},           {"037", 0x40, " "},          {"037", 0xF0, "0"},
      {"037", 0x4A, "\xC2\xA2"},    {"037", 0x25, "\n"},         {"1047", 0x15, "\xC2\x85"},
      {"273", 0x4A, "\xC3\x84"},    {"1140", 0x9F, "\xE2\x82\xAC"}, {"1141", 0x9F, "\xE2\x82\xAC"},
      {"437", 0xB0, "\xE2\x96\x91"}, {"437", 0x41, "A"},          {"850", 0xD5, "\xC4\xB1"},
      {"858", 0xD5, "\xE2\x82\xAC"}, {"1252", 0x80, "\xE2\x82\xAC"}, {"8859-1", 0xA4, "\xC2\xA4"},
      {"8859-15", 0xA4, "\xE2\x82\xAC"}, {"8859-1", 0x00, ""},  // the NUL that a C string cannot hold: see want
  };
  for (auto &c : cases) {
    const CodePage *cp = FindCodePage(c.page);
    ASSERT_NE(cp, nullptr) << c.page;
    std::string want = c.byte == 0 ? std::string(1, '\0') : c.utf8;
    EXPECT_EQ(Decode(cp, Byte(c.byte)), want) << c.page << " byte " << c.byte;
  }
}

// What the system's converter refuses becomes U+FFFD, the replacement
// character: a field keeps its length in characters and the output stays
// UTF-8.
TEST(CodePage, UndefinedBytesAreReplacementCharacters) {
  struct {
    const char *page;
    int byte;
  } cases[] = {{"1252", 0x81}, {"1252", 0x8D}, {"1252", 0x8F}, {"1252", 0x90}, {"1252", 0x9D},
               {"1250", 0x81}, {"1250", 0x83}, {"1250", 0x88}, {"1250", 0x90}, {"1250", 0x98}};
  for (auto &c : cases) {
    const CodePage *cp = FindCodePage(c.page);
    // The letters on both sides show that just the one byte is replaced and that decoding goes on
    // after it.
    EXPECT_EQ(Decode(cp, "a" + Byte(c.byte) + "b"), std::string("a") + kUndefined + "b") << c.page << " " << c.byte;
  }
  // 0x80 is the euro sign in 1252, so a defined byte next to the undefined 0x81 must not be
  // replaced.
  EXPECT_NE(Decode(FindCodePage("1252"), Byte(0x80)), kUndefined);
}

TEST(CodePage, Names) {
  struct {
    const char *name, *page;  // nullptr: refused
  } cases[] = {
      {"37", "037"},        {"037", "037"},       {"cp037", "037"},        {"CP037", "037"},
      {"IBM037", "037"},    {"ibm-037", "037"},   {"IBM-37", "037"},       {"0037", "037"},
      {"1047", "1047"},     {"IBM1047", "1047"},  {"IBM01140", "1140"},    {"cp1149", "1149"},
      {"1252", "1252"},     {"CP1252", "1252"},   {"windows-1252", "1252"}, {"858", "858"},
      {"8859-1", "8859-1"}, {"ISO-8859-1", "8859-1"}, {"iso8859-15", "8859-15"}, {"ISO_8859-15", "8859-15"},
      {"8859_1", "8859-1"}, {"437", "437"},       {"ibm850", "850"},
      {"", nullptr},        {"0", nullptr},       {"cp", nullptr},         {"ibm-", nullptr},
      {"38", nullptr},      {"1139", nullptr},    {"1150", nullptr},       {"8859-2", nullptr},
      {"8859", nullptr},    {"iso037", nullptr},  {"cp8859-1", nullptr},   {"037x", nullptr},
      {"utf-8", nullptr},   {"1252 ", nullptr},   {"8859-1-", nullptr},    {"-037", nullptr},
      // A prefix names its family: Windows numbers no EBCDIC or PC page.
      {"WINDOWS-1250", "1250"}, {"windows_1252", "1252"}, {"windows-037", nullptr}, {"Windows1140", nullptr},
      {"windows-437", nullptr}, {"windows-8859-1", nullptr}, {"iso-037", nullptr},  {"ISO_1252", nullptr},
  };
  for (auto &c : cases) {
    const CodePage *cp = FindCodePage(c.name);
    if (!c.page) {
      EXPECT_EQ(cp, nullptr) << '"' << c.name << '"';
    } else {
      ASSERT_NE(cp, nullptr) << c.name;
      EXPECT_STREQ(CodePageName(cp), c.page) << c.name;
    }
  }
  // The list that a refusal shows names every page.
  const std::string list = CodePageList();
  for (auto &p : kPages) {
    bool range = std::string(p.ours).size() == 4 && std::string(p.ours).starts_with("114");
    EXPECT_NE(list.find(range ? "1140 to 1149" : p.ours), std::string::npos) << p.ours;
  }
}

TEST(CodePage, BlanksAndEbcdic) {
  struct {
    const char *page;
    bool ebcdic;
    int blank, tab, not_blank;
  } cases[] = {
      {"037", true, 0x40, 0x05, 0x20}, {"1047", true, 0x40, 0x05, 0x41}, {"273", true, 0x40, 0x05, 0x41},
      {"437", false, 0x20, 0x09, 0xFF}, {"1252", false, 0x20, 0x09, 0xA0}, {"8859-15", false, 0x20, 0x09, 0x40},
  };
  for (auto &c : cases) {
    const CodePage *cp = FindCodePage(c.page);
    EXPECT_EQ(CodePageIsEbcdic(cp), c.ebcdic) << c.page;
    EXPECT_TRUE(IsBlankByte(cp, (unsigned char)c.blank)) << c.page;
    EXPECT_TRUE(IsBlankByte(cp, (unsigned char)c.tab)) << c.page;
    EXPECT_FALSE(IsBlankByte(cp, (unsigned char)c.not_blank)) << c.page;
  }
  // The blanks are exactly the bytes that decode to one character up to U+0020.
  for (auto &p : kPages) {
    const CodePage *cp = FindCodePage(p.ours);
    for (int b = 0; b < 256; ++b) {
      std::string one = Decode(cp, Byte(b));
      EXPECT_EQ(IsBlankByte(cp, (unsigned char)b), one.size() == 1 && (unsigned char)one[0] <= ' ') << p.ours << " " << b;
    }
  }
}

}  // namespace
