// --json: JSON Lines read back by python3's json module and compared with
// models built from the tests' own inputs: Unicode's well-formed UTF-8 for
// text, IBM's encodings for copybook numbers, Python's codecs for a code
// page.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "e2e.h"

namespace {

std::string Hex(const std::string &b) {
  static const char kDigits[] = "0123456789abcdef";
  std::string h;
  for (unsigned char c : b) {
    h += kDigits[c >> 4];
    h += kDigits[c & 15];
  }
  return h;
}

std::string Bytes(std::initializer_list<int> b) {
  std::string s;
  for (int c : b) s += (char)c;
  return s;
}

// Well-formed UTF-8 as Unicode's table 3-7 gives it: a lead byte's range
// and the ranges of the bytes after it.
struct WellFormed {
  int lo, hi;
  std::vector<std::pair<int, int>> next;
};
const WellFormed kWellFormed[] = {
    {0x00, 0x7F, {}},
    {0xC2, 0xDF, {{0x80, 0xBF}}},
    {0xE0, 0xE0, {{0xA0, 0xBF}, {0x80, 0xBF}}},
    {0xE1, 0xEC, {{0x80, 0xBF}, {0x80, 0xBF}}},
    {0xED, 0xED, {{0x80, 0x9F}, {0x80, 0xBF}}},
    {0xEE, 0xEF, {{0x80, 0xBF}, {0x80, 0xBF}}},
    {0xF0, 0xF0, {{0x90, 0xBF}, {0x80, 0xBF}, {0x80, 0xBF}}},
    {0xF1, 0xF3, {{0x80, 0xBF}, {0x80, 0xBF}, {0x80, 0xBF}}},
    {0xF4, 0xF4, {{0x80, 0x8F}, {0x80, 0xBF}, {0x80, 0xBF}}},
};

// The text a reader gets from bytes: each maximal subpart of an ill-formed
// sequence (the longest start of a well-formed one, else one byte) is one
// U+FFFD; bad says whether there was one.
std::string Replaced(const std::string &b, bool *bad = nullptr) {
  std::string out;
  for (size_t i = 0; i < b.size();) {
    const int lead = (unsigned char)b[i];
    const WellFormed *row = nullptr;
    for (const WellFormed &w : kWellFormed)
      if (lead >= w.lo && lead <= w.hi) row = &w;
    size_t k = 1;
    while (row && k <= row->next.size() && i + k < b.size() && (unsigned char)b[i + k] >= row->next[k - 1].first &&
           (unsigned char)b[i + k] <= row->next[k - 1].second)
      ++k;
    if (row && k == row->next.size() + 1) {
      out += b.substr(i, k);
    } else {
      out += "\xEF\xBF\xBD";
      if (bad) *bad = true;
    }
    i += k;
  }
  return out;
}

std::string TrimBlanks(const std::string &b) {
  size_t from = b.find_first_not_of(" \t");
  if (from == std::string::npos) return "";
  return b.substr(from, b.find_last_not_of(" \t") + 1 - from);
}

// What a record's object must hold, key by key, in order.
struct Value {
  char kind;          // s: UTF-8 text, n: number text, z: null, e: bytes in the code page
  std::string bytes;  // the text, the number's digits, or the bytes
};
using Object = std::vector<std::pair<std::string, Value>>;

Value Text(const std::string &s) { return {'s', s}; }
Value Num(const std::string &s) { return s.empty() ? Value{'z', ""} : Value{'n', s}; }

// Reads every line as strict UTF-8 with no raw control, U+2028 or U+2029,
// parses it, numbers kept as their text, and compares it with the objects
// expected, a line of key:kind:value in hex for each.
const char kCheck[] = R"(import json, sys
out, want = sys.argv[1], sys.argv[2]
codec = sys.argv[3] if len(sys.argv) > 3 else None
raw = open(out, 'rb').read()
if raw and not raw.endswith(b'\n'): sys.exit('no line feed after the last line')
lines = raw.split(b'\n')[:-1] if raw else []
wanted = open(want).read().split('\n')[:-1]
if len(lines) != len(wanted): sys.exit('%d lines, %d wanted' % (len(lines), len(wanted)))
num = lambda t: ('num', t)
def fail(t): sys.exit('not JSON: ' + t)
for i, (line, w) in enumerate(zip(lines, wanted)):
    text = line.decode('utf-8')
    if any(ord(c) < 0x20 for c in text) or '\u2028' in text or '\u2029' in text:
        sys.exit('line %d: a raw control, U+2028 or U+2029: %r' % (i + 1, text))
    got = json.loads(text, object_pairs_hook=list, parse_int=num, parse_float=num, parse_constant=fail)
    exp = []
    for f in w.split(' ') if w else []:
        k, kind, v = f.split(':')
        b = bytes.fromhex(v)
        val = {'s': lambda: b.decode('utf-8'), 'n': lambda: ('num', b.decode()), 'z': lambda: None,
               'e': lambda: b.decode(codec), 'f': lambda: ('float', float(b.decode()))}[kind]()
        exp.append((bytes.fromhex(k).decode('utf-8'), val))
    got = [(k, ('float', float(v[1])) if e[1] and e[1][0] == 'float' and v and v[0] == 'num' else v)
           for (k, v), e in zip(got, exp + [(None, None)] * len(got))]
    if got != exp: sys.exit('line %d: %r, not %r' % (i + 1, got, exp))
print('ok', len(lines))
)";

class Json : public E2E {
 protected:
  void SetUp() override {
    if (Sh("command -v python3").status != 0) GTEST_SKIP() << "python3 is not installed";
    s.write("check.py", kCheck);
  }
  // out.txt against the objects, through the real parser.
  void Check(const std::vector<Object> &objects, const std::string &codec = "") {
    std::string want;
    for (const Object &o : objects) {
      std::string line;
      for (const auto &[key, v] : o) {
        if (!line.empty()) line += ' ';
        line.append(Hex(key)).append(1, ':').append(1, v.kind).append(1, ':').append(Hex(v.bytes));
      }
      want += line + "\n";
    }
    s.write("want.txt", want);
    Ran r = Sh("python3 check.py out.txt want.txt " + codec);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "ok " + std::to_string(objects.size()) + "\n");
  }
};

// Every escape, and every kind of byte sequence that is no UTF-8, in a short
// field (looked at in one 16-byte load) and at the end of a long one.
TEST_F(Json, EscapesAndBytesThatAreNoUtf8) {
  std::vector<std::string> cases = {
      "plain", "a\"b", "a\\b", "/", "\x7f", "caf\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xC2\x85",
      "\xE2\x80\xA8", "\xE2\x80\xA9", "\xEF\xBF\xBD",                            // U+2028, U+2029, U+FFFD itself
      "\xC0\xAF", "\xC1\xBF", "\xE0\x80\xAF", "\xF0\x80\x80\xAF", "\xE0\x9F\xBF",  // overlong
      "\xED\xA0\x80", "\xED\xBF\xBF", "\xED\xA0\x80\xED\xB0\x80",                // surrogates
      "\xE2\x82", "\xF0\x9F\x98", "\xF0\x9F", "a\xE2", "\xE2\x82x",               // cut short
      "\x80", "\xBF\x80\xBF", "a\x80" "b",                                          // lone continuations
      "\xF4\x90\x80\x80", "\xF5\x80", "\xF8\x88\x80\x80\x80", "\xFE\xFF",          // beyond U+10FFFF, no lead
      "\xE1\x80\xE2\xF0\x91\x92\xF1\xBF\x41",                                     // the standard's example
  };
  for (int c = 0; c < 0x20; ++c) cases.push_back(std::string("<") + (char)c + ">");
  struct {
    size_t width;
    bool left;  // the case at the field's end
    std::vector<std::string> opts;
  } runs[] = {{12, false, {}}, {40, true, {}}, {40, true, {"--trim"}}, {17, false, {"--jobs", "3"}}};
  for (auto &run : runs) {
    std::string in;
    std::vector<Object> want;
    unsigned long long bad_values = 0;
    for (const std::string &c : cases) {
      const std::string pad(run.width - c.size(), run.left ? ' ' : 'x');
      const std::string field = run.left ? pad + c : c + pad;
      in += field;
      bool bad = false;
      const std::string shown = Replaced(run.opts.empty() || run.opts[0] != "--trim" ? field : TrimBlanks(field), &bad);
      bad_values += bad;
      want.push_back({{"field_1", Text(shown)}});
    }
    std::vector<std::string> opts = {"-s", "--json", "--record", std::to_string(run.width)};
    opts.insert(opts.end(), run.opts.begin(), run.opts.end());
    Ran r = Job("1," + std::to_string(run.width) + "\n", in, opts);
    const std::string told = "Field field_1: " + std::to_string(bad_values) + " values not UTF-8, written with U+FFFD\n";
    SCOPED_TRACE(run.width);
    EXPECT_RAN(r, 0, TITLE + Summary(cases.size()) + told + CLOSING, "");
    Check(want);
  }
}

// Keys are the control file's names, escaped as values are, in layout
// order; a field without one is field_N by its place.
TEST_F(Json, KeysInLayoutOrder) {
  Ran r = Job("3,2,Code \"x\"\n1,2\n5,1,\xC3\xA9t\\\n", "abcde\r\nfghij\r\n", {"-s", "--json"});
  EXPECT_RAN(r, 0, Done(2), "");
  Check({{{"Code \"x\"", Text("cd")}, {"field_2", Text("ab")}, {"\xC3\xA9t\\", Text("e")}},
         {{"Code \"x\"", Text("hi")}, {"field_2", Text("fg")}, {"\xC3\xA9t\\", Text("j")}}});
  EXPECT_EQ(s.read("out.txt").find('\r'), std::string::npos);  // JSON Lines end in a line feed
}

// A field named as an unnamed field's key is told apart from that key,
// after the names are told apart among themselves (letter case ignored).
TEST_F(Json, NameOfAnUnnamedKeyMadeUnique) {
  Ran r = Job("1,1,field_2\n2,1\n3,1,FIELD_2\n4,1,field_4\n", "abcd\n", {"-s", "--json"});
  EXPECT_RAN(r, 0, Done(1), "");
  Check({{{"field_2_3", Text("a")}, {"field_2", Text("b")}, {"FIELD_2_2", Text("c")}, {"field_4", Text("d")}}});
}

// Keys are unique, as --names makes names: a repeated one would lose a
// value in most readers. A schema's names are keys as a control file's are.
TEST_F(Json, RepeatedNamesMadeUniqueKeys) {
  Ran r = Job("1,1,Amt\n2,1,AMT\n3,1\n4,1,Amt\n", "abcd\n", {"-s", "--json"});
  EXPECT_RAN(r, 0, Done(1), "");
  Check({{{"Amt", Text("a")}, {"AMT_2", Text("b")}, {"field_3", Text("c")}, {"Amt_3", Text("d")}}});
  s.write("layout.csv", "column,start,length\nName,0,2\nName,2,2\n");
  s.write("job.ctl", "in.txt\nout.txt\n");
  r = Quarnel({"job.ctl", "--schema", "layout.csv", "-s", "--json"});
  EXPECT_RAN(r, 0, Done(1), "");
  Check({{{"Name", Text("ab")}, {"Name_2", Text("cd")}}});
}

// With --chars the fields are found in characters and written as any.
TEST_F(Json, FieldsInCharacters) {
  Ran r = Job("1,1,A\n2,2\n", "\xC3\xA9\xE2\x82\xAC\"b\nxyz\n", {"-s", "--json", "--chars"});
  EXPECT_RAN(r, 0, Done(2), "");
  Check({{{"A", Text("\xC3\xA9")}, {"field_2", Text("\xE2\x82\xAC\"")}}, {{"A", Text("x")}, {"field_2", Text("yz")}}});
}

// The switches that would want a header or another dress are refused.
TEST_F(Json, RefusedWithAnotherFormOrAHeader) {
  const std::vector<std::vector<std::string>> others = {{"--csv"}, {"-d"}, {"-a"}, {"--header"}, {"--describe", "json"}};
  for (const auto &other : others) {
    s.write("out.txt", "keep me");
    std::vector<std::string> opts = {"--json", "-s"};
    opts.insert(opts.end(), other.begin(), other.end());
    Ran r = Job("1,2\n", "abc\n", opts);
    EXPECT_EQ(r.status, 2) << other[0];
    EXPECT_EQ(r.err, "Option --json cannot go with " + other[0] + "\n" + CLOSING);
    EXPECT_EQ(s.read("out.txt"), "keep me");
  }
}

// Under --quiet the values made whole are the one thing told, on standard
// error, as the bad values let through are.
TEST_F(Json, QuietTellsTheValuesNotUtf8) {
  Ran r = Job("1,2,A\n3,2\n", "\xC3\xA9\xC3\n\xFFz\xC3\xA9\nokok\n", {"--json", "--quiet"});
  EXPECT_RAN(r, 0, "", "2 values not UTF-8 let through: A 1, field_2 1\n");
  Check({{{"A", Text("\xC3\xA9")}, {"field_2", Text("\xEF\xBF\xBD")}},
         {{"A", Text("\xEF\xBF\xBDz")}, {"field_2", Text("\xC3\xA9")}},
         {{"A", Text("ok")}, {"field_2", Text("ok")}}});
}

// Every byte of an EBCDIC page, decoded as Python's codec decodes it: its
// controls, quote and backslash escaped.
TEST_F(Json, CodePageTextDecodedAndEscaped) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += (char)b;
  Ran r = Job("1,256\n", all + all, {"-s", "--json", "--record", "256", "--code-page", "037"});
  EXPECT_RAN(r, 0, Done(2), "");
  Check({{{"field_1", {'e', all}}}, {{"field_1", {'e', all}}}}, "cp037");
}

// Copybook numbers, written from their values by IBM's encodings: ASCII
// zoned with the sign overpunched on the last digit, packed with a sign
// nibble, binary big-endian two's complement.
std::string Digits(const std::string &value, size_t count) {
  std::string d;
  for (char c : value)
    if (c >= '0' && c <= '9') d += c;
  return std::string(count - d.size(), '0') + d;
}
bool Negative(const std::string &value) { return !value.empty() && value[0] == '-'; }

std::string Zoned(const std::string &value, size_t digits, bool is_signed) {
  if (value.empty()) return std::string(digits, ' ');
  std::string z = Digits(value, digits);
  if (is_signed && Negative(value)) z.back() = "}JKLMNOPQR"[z.back() - '0'];
  return z;
}

std::string Packed(const std::string &value, size_t digits) {
  const size_t bytes = digits / 2 + 1;
  if (value.empty()) return std::string(bytes, '\0');
  std::string nibbles = Digits(value, bytes * 2 - 1);
  std::string p;
  for (size_t i = 0; i + 1 < nibbles.size(); i += 2) p += (char)((nibbles[i] - '0') << 4 | (nibbles[i + 1] - '0'));
  p += (char)((nibbles.back() - '0') << 4 | (Negative(value) ? 0xD : 0xC));
  return p;
}

std::string Binary2(const std::string &value) {
  long v = std::stol(value);
  unsigned u = (unsigned)(v & 0xFFFF);
  return Bytes({(int)(u >> 8), (int)(u & 0xFF)});
}

const std::string kNumbersCopybook =
    "       01 R.\n"
    "           05 ID    PIC 9(4).\n"
    "           05 NAME  PIC X(6).\n"
    "           05 AMT   PIC S9(3)V99 COMP-3.\n"
    "           05 BIG   PIC S9(31) COMP-3.\n"
    "           05 CNT   PIC S9(4) COMP.\n"
    "           05 RATE  PIC S9V9(4).\n";

struct Row {
  std::string id, name, amt, big, cnt, rate;  // "" an empty number
};

std::string Record(const Row &r) {
  return Zoned(r.id, 4, false) + (r.name + std::string(6 - r.name.size(), ' ')) + Packed(r.amt, 5) + Packed(r.big, 31) +
         Binary2(r.cnt) + Zoned(r.rate, 5, true);
}

Object Expected(const Row &r, const Value &amt) {
  return {{"ID", Num(r.id)},   {"NAME", Text(r.name + std::string(6 - r.name.size(), ' '))},
          {"AMT", amt},        {"BIG", Num(r.big)},
          {"CNT", Num(r.cnt)}, {"RATE", Num(r.rate)}};
}

const Row kRows[] = {
    {"1", "ALICE", "1.50", "9999999999999999999999999999999", "-2", "0.0001"},
    {"9999", "B\"O\\B", "-999.99", "-1234567890123456789012345678901", "32767", "-9.9999"},
    {"", "", "", "0", "0", ""},
};

TEST_F(Json, CopybookNumbersExactAndEmptyNull) {
  s.write("r.cpy", kNumbersCopybook);
  std::string in;
  std::vector<Object> want;
  for (const Row &r : kRows) {
    in += Record(r);
    want.push_back(Expected(r, Num(r.amt)));
  }
  Ran r = Job("", in, {"--copybook", "r.cpy", "-s", "--json"});
  const std::string empties =
      "Field ID: 1 empty, 0 bad\nField AMT: 1 empty, 0 bad\nField RATE: 1 empty, 0 bad\n";
  EXPECT_RAN(r, 0, TITLE + Summary(3) + empties + CLOSING, "");
  Check(want);
}

// With --keep-zeros a zoned number keeps its zeros, which no JSON number
// may have: it is a string, and an empty one still null.
TEST_F(Json, ZerosKeptInStrings) {
  s.write("r.cpy", kNumbersCopybook);
  std::string in;
  std::vector<Object> want;
  for (const Row &r : kRows) {
    in += Record(r);
    Object o = Expected(r, Num(r.amt));
    o[0].second = r.id.empty() ? Num("") : Text(Digits(r.id, 4));
    const std::string rate = r.rate.empty() ? "" : Digits(r.rate, 5);
    o[5].second = rate.empty() ? Num("") : Text((Negative(r.rate) ? "-" : "") + rate.substr(0, 1) + "." + rate.substr(1));
    want.push_back(o);
  }
  Ran r = Job("", in, {"--copybook", "r.cpy", "-s", "--json", "--keep-zeros"});
  EXPECT_EQ(r.status, 0);
  Check(want);
}

// COMP-2 as --float ieee reads it: JSON numbers of the same doubles.
TEST_F(Json, FloatsAreNumbers) {
  s.write("f.cpy", "       01 R.\n           05 D COMP-2.\n");
  const double values[] = {0.1, -118.625, 1e20, 0.0, 5e-324, 1.7976931348623157e308};
  std::string in;
  std::vector<Object> want;
  for (double v : values) {
    uint64_t bits;
    memcpy(&bits, &v, 8);
    for (int i = 7; i >= 0; --i) in += (char)(bits >> (8 * i));
    char text[40];
    snprintf(text, sizeof text, "%.17g", v);
    want.push_back({{"D", {'f', text}}});
  }
  Ran r = Job("", in, {"--copybook", "f.cpy", "-s", "--json", "--float", "ieee"});
  EXPECT_EQ(r.status, 0) << r.out;
  Check(want);
}

// A packed number with a bad sign nibble between two good records.
TEST_F(Json, BadPackedNumber) {
  s.write("r.cpy", kNumbersCopybook);
  const std::string bad_amt = Bytes({0x12, 0x34, 0x55});
  std::string second = Record(kRows[1]);
  second.replace(10, 3, bad_amt);
  const std::string in = Record(kRows[0]) + second + Record(kRows[1]);
  const std::string told = "Field AMT: 0 empty, 1 bad\n";
  struct {
    std::string mode;
    Value amt;
  } modes[] = {{"empty", {'z', ""}}, {"hex", Text("X'" + Hex(bad_amt) + "'")}};
  for (auto &m : modes) {
    Ran r = Job("", in, {"--copybook", "r.cpy", "-s", "--json", "--bad-data", m.mode});
    SCOPED_TRACE(m.mode);
    EXPECT_RAN(r, 0, TITLE + Summary(3) + told + CLOSING, "");
    Check({Expected(kRows[0], Num(kRows[0].amt)), Expected(kRows[1], m.amt), Expected(kRows[1], Num(kRows[1].amt))});
  }
  Ran r = Job("", in, {"--copybook", "r.cpy", "-s", "--json", "--bad-data", "stop"});
  const std::string at = std::to_string(Record(kRows[0]).size());
  EXPECT_RAN(r, 1,
             TITLE + "Bad packed decimal in field AMT of record 2 at byte " + at + ", bytes 11-13: X'123455'\n" + CLOSING,
             "");
  Check({Expected(kRows[0], Num(kRows[0].amt))});
}

// Lines of text, some with bytes that are no UTF-8, enough to be cut into
// several pieces for the threads.
std::string ManyLines() {
  std::mt19937 random(7);
  std::string in;
  while (in.size() < (3u << 20)) {
    std::string line;
    for (int i = 0; i < 30; ++i) {
      unsigned char c = (unsigned char)(random() % 256);
      if (c == '\r' || c == '\n' || c == 0x1A) c = 'a';
      line += (random() % 4 == 0) ? (char)c : (char)('a' + random() % 26);
    }
    in += line + "\n";
  }
  return in;
}

TEST_F(Json, ThreadsRangesAndPipesWriteOneRunsBytes) {
  const std::string in = ManyLines();
  std::vector<Object> want;
  unsigned long long bad_values[2] = {0, 0};
  for (size_t at = 0; at < in.size(); at = in.find('\n', at) + 1) {
    bool bad[2] = {false, false};
    want.push_back({{"field_1", Text(Replaced(in.substr(at, 20), &bad[0]))},
                    {"Rest", Text(Replaced(in.substr(at + 20, 10), &bad[1]))}});
    bad_values[0] += bad[0];
    bad_values[1] += bad[1];
  }
  const unsigned long long lines = want.size();
  const std::string told = "Field field_1: " + std::to_string(bad_values[0]) +
                           " values not UTF-8, written with U+FFFD\nField Rest: " + std::to_string(bad_values[1]) +
                           " values not UTF-8, written with U+FFFD\n";
  Ran one = Job("1,20\n21,10,Rest\n", in, {"-s", "--json", "--jobs", "1"});
  EXPECT_RAN(one, 0, TITLE + Summary(lines) + told + CLOSING, "");
  const std::string whole = s.read("out.txt");
  Ran three = Quarnel({"job.ctl", "-s", "--json", "--jobs", "3"});
  EXPECT_RAN(three, 0, one.out, "");
  EXPECT_TRUE(s.read("out.txt") == whole);
  // Two ranges joined, cut inside a line.
  const std::string middle = std::to_string(in.size() / 2 + 5);
  Ran first = Quarnel({"job.ctl", "-s", "--json", "--range", "0-" + middle, "--output", "a.json"});
  Ran second = Quarnel({"job.ctl", "-s", "--json", "--range", middle + "-", "--output", "b.json"});
  EXPECT_EQ(first.status, 0);
  EXPECT_EQ(second.status, 0);
  EXPECT_TRUE(s.read("a.json") + s.read("b.json") == whole);
  // Through a pipe.
  Ran piped = Sh("\"$Q\" job.ctl -s --json --output - 2>err.txt | cat > piped.json");
  EXPECT_EQ(piped.status, 0);
  EXPECT_TRUE(s.read("piped.json") == whole);
  EXPECT_EQ(s.read("err.txt"), TITLE + Summary(lines) + told + CLOSING);
  Check(want);
}

// A field of megabytes is escaped a block at a time: no character and no
// maximal subpart may be cut where the blocks meet.
TEST_F(Json, AFieldOfMegabytes) {
  const std::string pieces[] = {"\xF0\x9F\x98\x80", "\xE2\x82\x80\x80\x80\x80\x80", "a\xF0\x9F\x98", "\xC3\xA9\""};
  std::string in;
  std::vector<Object> want;
  for (const std::string &piece : pieces) {
    std::string line;
    while (line.size() < (2500u << 10)) line += piece;
    in += line + "\n";
    want.push_back({{"field_1", Text(Replaced(line))}});
  }
  Ran r = Job("1,3000000\n", in, {"-s", "--json"});
  EXPECT_RAN(r, 0, TITLE + Summary(4) + "Field field_1: 2 values not UTF-8, written with U+FFFD\n" + CLOSING, "");
  Check(want);
}

}  // namespace
