// --code-page: text fields decoded to UTF-8 once cut, in every form.
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "e2e.h"

namespace {

std::string Hex(const char *h) {
  std::string out;
  for (; h[0] && h[1]; h += 2) out += (char)std::stoi(std::string(h, 2), nullptr, 16);
  return out;
}

// Two EBCDIC (037) records of 12 bytes. The first: H, a-umlaut, a quote
// (0x7F), l, l, a comma (0x6B), then a blank (0x40), 0x20 (U+0080, no blank
// and no quote although it is ASCII's blank), a tab (0x05), x, 0x25 (a line
// feed) and a blank. The second: blanks around AB, and 0x7F 0x22 0x6B 0x2C
// (only the EBCDIC quote and comma are any).
const std::string kRecords = Hex("C8437F93936B" "402005A72540") + Hex("4040C1C24040" "7F226B2C4040");

TEST_F(E2E, CodePageInEveryForm) {
  // The names stay the control file's bytes.
  struct {
    std::vector<std::string> opts;
    std::string out;
  } cases[] = {
      {{}, "Hä\"ll, \xC2\x80\tx\n \r\n  AB  \"\xC2\x82,\xC2\x8C  \r\n"},
      {{"-d"}, "\"Hä\"ll,\",\" \xC2\x80\tx\n \"\r\n\"  AB  \",\"\"\xC2\x82,\xC2\x8C  \"\r\n"},
      {{"-d", "-a"}, "\"Hä\"ll,\",\" \xC2\x80\tx\n \",\r\n\"  AB  \",\"\"\xC2\x82,\xC2\x8C  \",\r\n"},
      {{"--csv"}, "\"Hä\"\"ll,\",\" \xC2\x80\tx\n \"\r\n  AB  ,\"\"\"\xC2\x82,\xC2\x8C  \"\r\n"},
      // The line feed at the end goes too: a control character.
      {{"--csv", "--trim"}, "\"Hä\"\"ll,\",\xC2\x80\tx\r\nAB,\"\"\"\xC2\x82,\xC2\x8C\"\r\n"},
      {{"--trim"}, "Hä\"ll,\xC2\x80\tx\r\nAB\"\xC2\x82,\xC2\x8C\r\n"},
      {{"--csv", "--header"},
       "Größe,\"\"\"B\"\"\"\r\n\"Hä\"\"ll,\",\" \xC2\x80\tx\n \"\r\n  AB  ,\"\"\"\xC2\x82,\xC2\x8C  \"\r\n"},
      {{"-d", "--header", "--lf"},
       "\"Größe\",\"\"B\"\"\n\"Hä\"ll,\",\" \xC2\x80\tx\n \"\n\"  AB  \",\"\"\xC2\x82,\xC2\x8C  \"\n"},
  };
  // The fields apart, with bytes of no field after each, where the first
  // field is looked at 16 bytes at a time.
  for (size_t pad : {0, 30}) {
    std::string padded;
    for (size_t at = 0; at < kRecords.size(); at += 6) padded += kRecords.substr(at, 6) + std::string(pad, '\x7F');
    std::string table = "1,6,Größe\n" + std::to_string(7 + pad) + ",6,\"B\"\n";
    for (auto &c : cases) {
      std::vector<std::string> opts = {"-s", "--record", std::to_string(12 + 2 * pad), "--code-page", "037"};
      opts.insert(opts.end(), c.opts.begin(), c.opts.end());
      Ran r = Job(table, padded, opts);
      SCOPED_TRACE(std::to_string(pad) + (c.opts.empty() ? " plain " : " " + c.opts[0]) + std::to_string(c.opts.size()));
      EXPECT_RAN(r, 0, Done(2), "");
      EXPECT_EQ(s.read("out.txt"), c.out);
    }
  }
}

// --trim takes every character up to U+0020 off a field's ends: NUL
// (LOW-VALUES), the other controls, the blank; DEL and U+00A0 are no such
// character, and what stands inside a field stays. The same three fields
// as bytes, decoded from 1252, and in EBCDIC (037: 0x07 is DEL, 0x05 a
// tab, 0x1F U+001F, 0x41 U+00A0).
TEST_F(E2E, TrimTakesControlCharactersOffTheEnds) {
  const std::string ascii = std::string("\0\x01 ab\0c\x1f" "\x7f\t\0 " "\0\0\0" "\xa0\0\xa0", 18);
  const std::string ebcdic = Hex("0001408182008" "31F" "07050040" "000000" "410041");
  const std::string fields = "1,8\n9,4\n13,3\n16,3\n";
  const std::string nbsp = "\xC2\xA0";
  struct {
    std::vector<std::string> opts;
    std::string in, out;
  } cases[] = {
      {{"--csv"}, ascii, std::string("ab\0c,\x7f,,\xa0\0\xa0\r\n", 13)},
      {{"-d"}, ascii, std::string("\"ab\0c\",\"\x7f\",\"\",\"\xa0\0\xa0\"\r\n", 21)},
      {{}, ascii, std::string("ab\0c\x7f\xa0\0\xa0\r\n", 10)},
      {{"--csv", "--code-page", "1252"}, ascii, std::string("ab\0c,\x7f,,", 8) + nbsp + '\0' + nbsp + "\r\n"},
      {{"--csv", "--code-page", "037"}, ebcdic, std::string("ab\0c,\x7f,,", 8) + nbsp + '\0' + nbsp + "\r\n"},
      {{"--code-page", "037"}, ebcdic, std::string("ab\0c\x7f", 5) + nbsp + '\0' + nbsp + "\r\n"},
  };
  for (auto &c : cases) {
    std::vector<std::string> opts = {"-s", "--trim", "--record", "18"};
    opts.insert(opts.end(), c.opts.begin(), c.opts.end());
    Ran r = Job(fields, c.in, opts);
    EXPECT_RAN(r, 0, Done(1), "");
    EXPECT_EQ(s.read("out.txt"), c.out) << testing::PrintToString(c.opts);
  }
}

// Without the switch the same records are the same bytes, as ever.
TEST_F(E2E, NoCodePageKeepsBytes) {
  Ran r = Job("1,6\n7,6\n", kRecords, {"-s", "--record", "12"});
  EXPECT_RAN(r, 0, Done(2), "");
  EXPECT_EQ(s.read("out.txt"), kRecords.substr(0, 12) + "\r\n" + kRecords.substr(12) + "\r\n");
}

TEST_F(E2E, CodePageNamesAreOnePage) {
  std::string first;
  for (std::string name : {"37", "037", "cp037", "IBM037", "--code-page=IBM-037"}) {
    std::vector<std::string> opts = {"-s", "--record", "12", "--csv"};
    if (name.starts_with("--")) {
      opts.push_back(name);
    } else {
      opts.push_back("--code-page");
      opts.push_back(name);
    }
    Ran r = Job("1,12\n", kRecords, opts);
    SCOPED_TRACE(name);
    EXPECT_RAN(r, 0, Done(2), "");
    if (first.empty()) first = s.read("out.txt");
    EXPECT_EQ(s.read("out.txt"), first) << name;
  }
  EXPECT_NE(first.find("Hä"), std::string::npos);
}

TEST_F(E2E, UnknownCodePageRefused) {
  s.write("out.txt", "precious\n");
  const std::string list =
      "  EBCDIC          037, 273, 277, 278, 280, 284, 285, 297, 500, 871, 1047,\n"
      "                  1140 to 1149\n"
      "  PC and Windows  437, 850, 852, 858, 1250, 1252\n"
      "  ISO             8859-1, 8859-15\n";
  struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"--code-page", "38"}, "Unknown code page 38; the code pages are\n" + list},
      {{"--code-page=utf-8"}, "Unknown code page utf-8; the code pages are\n" + list},
      {{"--code-page="}, "Unknown code page ; the code pages are\n" + list},
      // A prefix names its family.
      {{"--code-page", "windows-037"}, "Unknown code page windows-037; the code pages are\n" + list},
      {{"--code-page=iso-037"}, "Unknown code page iso-037; the code pages are\n" + list},
      {{"--code-page", "Windows-850"}, "Unknown code page Windows-850; the code pages are\n" + list},
      {{"--code-page"}, "Option --code-page needs a code page\n"},
  };
  for (auto &c : cases) {
    std::vector<std::string> args = {"job.ctl", "-s"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    s.write("job.ctl", "in.txt\nout.txt\n1,2\n");
    s.write("in.txt", "abc\n");
    Ran r = Quarnel(args);
    SCOPED_TRACE(c.args[0]);
    EXPECT_RAN(r, 2, "", c.err + CLOSING);
    EXPECT_EQ(s.read("out.txt"), "precious\n");
  }
}

// Letters, digits and blanks in code page 037, as IBM's table has them.
std::string To037(const std::string &text) {
  std::string out;
  for (char c : text) {
    if (c >= '0' && c <= '9') out += (char)(0xF0 + (c - '0'));
    else if (c >= 'A' && c <= 'I') out += (char)(0xC1 + (c - 'A'));
    else if (c >= 'J' && c <= 'R') out += (char)(0xD1 + (c - 'J'));
    else if (c >= 'S' && c <= 'Z') out += (char)(0xE2 + (c - 'S'));
    else out += (char)0x40;
  }
  return out;
}

// EBCDIC has no ASCII line end: read as text lines, fixed records would be
// one record, or cut where a byte happens to be 0x0A. Such a run is refused
// with the switches that frame the records; with any of them every record
// comes out.
TEST_F(E2E, EbcdicNeedsRecordFraming) {
  constexpr int kRecs = 1000;
  std::string fixed, rdw, want;
  for (int i = 1; i <= kRecs; ++i) {
    std::string id = std::to_string(10000000 + i * 7919).substr(0, 8);
    std::string name = "CUSTOMER " + std::string(1, (char)('A' + i % 26)) + " NUMBER " + std::to_string(i);
    name.resize(30, ' ');
    std::string rec = To037(id + name);
    fixed += rec;
    rdw += std::string{0, 42, 0, 0} + rec;
    want += id + "," + name + "\r\n";
  }
  s.write("d.ebc", fixed);
  s.write("d.rdw", rdw);
  s.write("j.ctl", "d.ebc\nout.csv\n1,8\n9,30\n");
  s.write("names.ctl", "d.ebc\nout.csv\n");
  s.write("j.cpy", "       01 R.\n         05 ID PIC X(8).\n         05 NM PIC X(30).\n");
  s.write("j.csv", "column,start,length\nID,1,8\nNM,9,30\n");
  auto refusal = [](const char *page) {
    return "Code page " + std::string(page) + " is EBCDIC, which has no line ends: add --record N, --rdw or --copybook FILE\n";
  };
  struct {
    std::vector<std::string> args;
    int status;
    std::string err;
  } cases[] = {
      {{"j.ctl", "--code-page", "037", "--csv", "-s"}, 2, refusal("037")},
      {{"j.ctl", "--code-page=IBM-1047", "--raw", "--csv", "-s"}, 2, refusal("1047")},
      {{"--csv", "--code-page", "cp1141", "j.ctl", "--lf", "-s"}, 2, refusal("1141")},
      {{"--schema", "j.csv", "--input", "d.ebc", "--output", "out.csv", "--code-page", "500", "--csv"}, 2, refusal("500")},
      {{"j.ctl", "--code-page", "037", "--record", "38", "--csv", "-s"}, 0, ""},
      {{"j.ctl", "--input", "d.rdw", "--rdw", "--code-page", "037", "--csv", "-s"}, 0, ""},
      {{"names.ctl", "--copybook", "j.cpy", "--code-page", "037", "--csv", "-s"}, 0, ""},
      {{"--schema", "j.csv", "--input", "d.ebc", "--output", "out.csv", "--record", "38", "--code-page", "037", "--csv"},
       0, ""},
  };
  for (auto &c : cases) {
    s.write("out.csv", "precious\n");
    Ran r = Quarnel(c.args);
    SCOPED_TRACE(testing::PrintToString(c.args));
    if (c.status == 0) {
      EXPECT_RAN(r, 0, Done(kRecs), "");
      EXPECT_TRUE(s.read("out.csv") == want) << "not the records";
    } else {
      EXPECT_RAN(r, c.status, "", c.err + CLOSING);
      EXPECT_EQ(s.read("out.csv"), "precious\n");
    }
    EXPECT_TRUE(s.read("d.ebc") == fixed) << "the input changed";
  }
}

// A Windows text file: lines as ever, the bytes of each field decoded;
// a byte the page leaves undefined becomes U+FFFD.
TEST_F(E2E, CodePageOnTextLines) {
  Ran r = Job("1,4\n5,3\n", "\x80" "abc\x81xy\r\n" "caf\xE9\r\n", {"-s", "--csv", "--code-page", "1252"});
  EXPECT_RAN(r, 0, Done(2), "");
  EXPECT_EQ(s.read("out.txt"), "€abc,\xEF\xBF\xBDxy\r\ncafé,\r\n");
}

// Fields whose every byte becomes three, and every character a quote to
// double: built in place, and built in the growing buffer when a record
// is larger than the output file's buffer.
TEST_F(E2E, CodePageRoomForTheWidestFields) {
  // 1140: 0x7F is the quote, 0x9F the euro sign, 0x6B the comma.
  for (size_t n : {size_t(5), size_t(4000), size_t(400000)}) {
    std::string rec;
    for (size_t i = 0; i < n; ++i) rec += i % 2 ? "\x9F" : "\x7F";
    std::string input = rec + "\x6B" + std::string(n - 1, (char)0x9F);
    std::string fields = "1," + std::to_string(n) + "\n" + std::to_string(n + 1) + "," + std::to_string(n) + "\n";
    Ran r = Job(fields, input, {"-s", "--csv", "--record", std::to_string(2 * n), "--code-page", "1140"});
    SCOPED_TRACE(n);
    EXPECT_RAN(r, 0, Done(1), "");
    std::string first, second;
    for (size_t i = 0; i < n; ++i) first += i % 2 ? "€" : "\"\"";
    for (size_t i = 1; i < n; ++i) second += "€";
    EXPECT_EQ(s.read("out.txt"), "\"" + first + "\",\"," + second + "\"\r\n");
  }
}

// Random records of every page: each field's characters are what iconv
// makes of its bytes, whatever the bytes.
TEST_F(E2E, CodePageFieldsAsIconvHasThem) {
  std::string iconv;
  for (const char *p : {"/usr/bin/iconv", "/bin/iconv"})
    if (std::filesystem::exists(p)) iconv = p;
  if (iconv.empty()) GTEST_SKIP() << "iconv is not installed";
  const struct {
    const char *ours, *iconv, *undefined;
  } pages[] = {
      {"037", "IBM037", ""},    {"273", "IBM273", ""},    {"277", "IBM277", ""},    {"278", "IBM278", ""},
      {"280", "IBM280", ""},    {"284", "IBM284", ""},    {"285", "IBM285", ""},    {"297", "IBM297", ""},
      {"500", "IBM500", ""},    {"871", "IBM871", ""},    {"1047", "IBM1047", ""},  {"1140", "IBM1140", ""},
      {"1141", "IBM1141", ""},  {"1142", "IBM1142", ""},  {"1143", "IBM1143", ""},  {"1144", "IBM1144", ""},
      {"1145", "IBM1145", ""},  {"1146", "IBM1146", ""},  {"1147", "IBM1147", ""},  {"1148", "IBM1148", ""},
      {"1149", "IBM1149", ""},  {"437", "IBM437", ""},    {"850", "IBM850", ""},    {"852", "IBM852", ""},
      {"858", "IBM858", ""},    {"1250", "CP1250", "\x81\x83\x88\x90\x98"},
      {"1252", "CP1252", "\x81\x8D\x8F\x90\x9D"},       {"8859-1", "ISO-8859-1", ""},
      {"8859-15", "ISO-8859-15", ""},
  };
  constexpr size_t kLen = 40, kRecs = 50;
  const size_t from[] = {0, 9, 30}, size[] = {9, 16, 10};  // the fields, 1,9 10,16 31,10 and a gap
  std::mt19937 gen(17);
  for (auto &p : pages) {
    std::string empty;
    if (RunProgram({iconv, "-f", p.iconv, "-t", "UTF-8"}, s.dir(), &empty).status != 0) continue;
    const std::string undefined = p.undefined;
    std::string input, cut;
    while (input.size() < kLen * kRecs) {
      char b = (char)(gen() & 0xFF);
      if (undefined.find(b) == std::string::npos) input += b;
    }
    for (size_t r = 0; r < kRecs; ++r)
      for (int f = 0; f < 3; ++f) cut += input.substr(r * kLen + from[f], size[f]);
    Ran want = RunProgram({iconv, "-f", p.iconv, "-t", "UTF-8"}, s.dir(), &cut);
    ASSERT_EQ(want.status, 0) << p.ours << want.err;
    // One character a byte: cut iconv's text into records by characters.
    std::string expected;
    size_t chars = 0;
    for (unsigned char c : want.out) {
      if ((c & 0xC0) != 0x80 && chars > 0 && chars % 35 == 0) expected += "\r\n";
      if ((c & 0xC0) != 0x80) ++chars;
      expected += (char)c;
    }
    expected += "\r\n";
    Ran r = Job("1,9\n10,16\n31,10\n", input, {"-s", "--record", std::to_string(kLen), "--code-page", p.ours});
    SCOPED_TRACE(p.ours);
    EXPECT_RAN(r, 0, Done(kRecs), "");
    EXPECT_EQ(s.read("out.txt"), expected) << p.ours;
  }
}

}  // namespace
