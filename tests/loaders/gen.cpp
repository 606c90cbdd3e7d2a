// The loaders' data: a copybook of every kind of field a database takes,
// an EBCDIC file of its records encoded here by IBM's rules from values
// chosen at random (or the shipped example's values), and what each value
// must load as.
//
//   loaders_gen DIR NAME RECORDS SEED   records of random values
//   loaders_gen DIR NAME example        the shipped example's records
//
// writes DIR/NAME.cpy and DIR/NAME.ebc, DIR/NAME.rows (every record as
// PostgreSQL's COPY TO writes it: a tab between the columns, \N for NULL,
// the text as --trim leaves it) and DIR/NAME.types (a line a column: its
// name as --names sql writes it, its type in PostgreSQL, in DuckDB and in
// a Table Schema).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "ebcdic.h"

namespace {

using ebcdic::Gen;

enum class Kind { kText, kZoned, kLeading, kPacked, kBinary };

struct Column {
  const char *name;  // as --names sql writes it
  Kind kind;
  int digits, scale;
  bool is_signed;
  int size;  // bytes
  const char *pg, *duck, *schema;
};

// One a kind of field, in the copybook's order: the types are what each
// kind's range of values needs (a binary field's by what its bytes hold,
// as TRUNC(BIN) stores them).
const Column kColumns[] = {
    {"rec_no", Kind::kZoned, 7, 0, false, 7, "numeric(7,0)", "DECIMAL(7,0)", "integer"},
    {"cust_name", Kind::kText, 0, 0, false, 20, "character varying(20)", "VARCHAR", "string"},
    {"note_text", Kind::kText, 0, 0, false, 6, "character varying(6)", "VARCHAR", "string"},
    {"balance", Kind::kZoned, 9, 2, true, 9, "numeric(9,2)", "DECIMAL(9,2)", "number"},
    {"qty", Kind::kZoned, 5, 0, false, 5, "numeric(5,0)", "DECIMAL(5,0)", "integer"},
    {"rate", Kind::kLeading, 7, 4, true, 8, "numeric(7,4)", "DECIMAL(7,4)", "number"},
    {"price", Kind::kZoned, 7, 2, false, 7, "numeric(7,2)", "DECIMAL(7,2)", "number"},
    {"amount", Kind::kPacked, 15, 2, true, 8, "numeric(15,2)", "DECIMAL(15,2)", "number"},
    {"txn_count", Kind::kPacked, 9, 0, false, 5, "numeric(9,0)", "DECIMAL(9,0)", "integer"},
    {"total", Kind::kPacked, 31, 4, true, 16, "numeric(31,4)", "DECIMAL(31,4)", "number"},
    {"tiny", Kind::kBinary, 4, 0, true, 2, "smallint", "SMALLINT", "integer"},
    {"utiny", Kind::kBinary, 4, 0, false, 2, "integer", "INTEGER", "integer"},
    {"mid", Kind::kBinary, 9, 0, true, 4, "integer", "INTEGER", "integer"},
    {"umid", Kind::kBinary, 9, 0, false, 4, "bigint", "BIGINT", "integer"},
    {"big", Kind::kBinary, 18, 0, true, 8, "bigint", "BIGINT", "integer"},
    {"ubig", Kind::kBinary, 18, 0, false, 8, "numeric(20,0)", "DECIMAL(20,0)", "integer"},
    {"cents", Kind::kBinary, 7, 2, true, 4, "numeric(10,2)", "DECIMAL(10,2)", "number"},
    {"ucents", Kind::kBinary, 4, 1, false, 2, "numeric(5,1)", "DECIMAL(5,1)", "number"},
    {"big_cents", Kind::kBinary, 18, 2, true, 8, "numeric(19,2)", "DECIMAL(19,2)", "number"},
    {"code_1", Kind::kText, 0, 0, false, 2, "character varying(2)", "VARCHAR", "string"},
    {"code_2", Kind::kText, 0, 0, false, 2, "character varying(2)", "VARCHAR", "string"},
};
constexpr size_t kCount = sizeof kColumns / sizeof kColumns[0];
constexpr int kFiller = 3;

const char kCopybook[] =
    "      * Every kind of field a database takes: text, zoned, packed and\n"
    "      * binary numbers, signed or not, with a scale or without.\n"
    "       01 EVERY-RECORD.\n"
    "           05 REC-NO          PIC 9(7).\n"
    "           05 CUST-NAME       PIC X(20).\n"
    "           05 NOTE-TEXT       PIC X(6).\n"
    "           05 BALANCE         PIC S9(7)V99.\n"
    "           05 QTY             PIC 9(5).\n"
    "           05 RATE            PIC S9(3)V9(4) SIGN LEADING SEPARATE.\n"
    "           05 PRICE           PIC 9(5)V99.\n"
    "           05 AMOUNT          PIC S9(13)V99 COMP-3.\n"
    "           05 TXN-COUNT       PIC 9(9) PACKED-DECIMAL.\n"
    "           05 TOTAL           PIC S9(27)V9(4) COMP-3.\n"
    "           05 TINY            PIC S9(4) COMP.\n"
    "           05 UTINY           PIC 9(4) COMP.\n"
    "           05 MID             PIC S9(9) COMP.\n"
    "           05 UMID            PIC 9(9) BINARY.\n"
    "           05 BIG             PIC S9(18) COMP.\n"
    "           05 UBIG            PIC 9(18) COMP-4.\n"
    "           05 CENTS           PIC S9(5)V99 COMP.\n"
    "           05 UCENTS          PIC 9(3)V9 COMP-5.\n"
    "           05 BIG-CENTS       PIC S9(16)V99 BINARY.\n"
    "           05 CODE            PIC X(2) OCCURS 2.\n"
    "           05 FILLER          PIC X(3).\n";

// Code page 037 for the characters the records use: the letters and
// digits, the bytes that CSV and COPY must quote or escape, and letters
// beyond ASCII.
struct Char {
  const char *utf8;
  unsigned char ebcdic;
};
const Char kPage[] = {
    {" ", 0x40},  {".", 0x4B},  {",", 0x6B},  {"\"", 0x7F}, {"'", 0x7D}, {"\\", 0xE0}, {";", 0x5E},
    {"-", 0x60},  {"&", 0x50},  {"/", 0x61},  {"\t", 0x05}, {"\n", 0x25}, {"\xC3\xA9", 0x51},
    {"\xC2\xA2", 0x4A}, {"\xC3\xBC", 0xDC},
};

unsigned char ToEbcdic(const std::string &c) {
  if (c.size() == 1 && c[0] >= 'a' && c[0] <= 'z') {
    int i = c[0] - 'a';
    return (unsigned char)(i < 9 ? 0x81 + i : i < 18 ? 0x91 + i - 9 : 0xA2 + i - 18);
  }
  if (c.size() == 1 && c[0] >= 'A' && c[0] <= 'Z') {
    int i = c[0] - 'A';
    return (unsigned char)(i < 9 ? 0xC1 + i : i < 18 ? 0xD1 + i - 9 : 0xE2 + i - 18);
  }
  if (c.size() == 1 && c[0] >= '0' && c[0] <= '9') return (unsigned char)(0xF0 + c[0] - '0');
  if (c == std::string(1, '\0')) return 0x00;
  for (const Char &p : kPage)
    if (c == p.utf8) return p.ebcdic;
  std::cerr << "no code page 037 byte for " << c << "\n";
  std::exit(2);
}

// The characters of UTF-8 text, each whole.
std::vector<std::string> Chars(const std::string &s) {
  std::vector<std::string> out;
  for (size_t i = 0; i < s.size();) {
    size_t n = (unsigned char)s[i] < 0x80 ? 1 : (unsigned char)s[i] < 0xE0 ? 2 : 3;
    out.push_back(s.substr(i, n));
    i += n;
  }
  return out;
}

// What a field holds: text, or a number as its sign and unscaled digits,
// or no number at all (all blanks, or all X'00').
struct Value {
  std::string text;
  bool blanks = false, zeros = false, minus = false;
  std::string digits;
};

std::string EncodeText(const Column &c, const std::string &text) {
  std::string out;
  for (const std::string &ch : Chars(text)) out += (char)ToEbcdic(ch);
  if (out.size() > (size_t)c.size) {
    std::cerr << c.name << ": " << text << " is too long\n";
    std::exit(2);
  }
  return out + std::string((size_t)c.size - out.size(), '\x40');
}

unsigned long long Magnitude(const std::string &digits) { return std::stoull(digits.empty() ? "0" : digits); }

std::string Encode(const Column &c, const Value &v, Gen &g) {
  if (c.kind == Kind::kText) return EncodeText(c, v.text);
  if (v.blanks) return std::string((size_t)c.size, '\x40');
  if (v.zeros) return std::string((size_t)c.size, '\0');
  // A binary field's value may have more digits than its picture.
  std::string d = v.digits;
  if (c.kind != Kind::kBinary) d.insert(0, (size_t)c.digits - std::min(d.size(), (size_t)c.digits), '0');
  if (c.kind != Kind::kBinary && d.size() != (size_t)c.digits) {
    std::cerr << c.name << ": " << v.digits << " has more than " << c.digits << " digits\n";
    std::exit(2);
  }
  switch (c.kind) {
    case Kind::kZoned:
      return ebcdic::Zoned(d, v.minus, g);
    case Kind::kLeading:
      return ebcdic::LeadingSeparate(d, v.minus);
    case Kind::kPacked:
      return ebcdic::Packed(d, v.minus, c.is_signed, g);
    default: {
      unsigned long long m = Magnitude(v.digits);
      return ebcdic::Binary(v.minus ? 0ULL - m : m, c.size);
    }
  }
}

// A cell as COPY TO writes it in its text form.
std::string Cell(const Column &c, const Value &v) {
  if (c.kind != Kind::kText) return v.blanks || v.zeros ? "\\N" : ebcdic::Decimal(v.digits, v.minus, c.scale);
  // --trim takes every character up to U+0020 off both ends.
  size_t b = 0, e = v.text.size();
  while (b < e && (unsigned char)v.text[b] <= 0x20) ++b;
  while (e > b && (unsigned char)v.text[e - 1] <= 0x20) --e;
  std::string t = v.text.substr(b, e - b), out;
  for (char ch : t) out += ch == '\\' ? "\\\\" : ch == '\t' ? "\\t" : ch == '\n' ? "\\n" : std::string(1, ch);
  return out;
}

// Random text of the field's length: blanks alone, a word and its padding
// of blanks or X'00', or any of the characters, often the ones CSV and
// COPY treat apart.
std::string RandomText(const Column &c, Gen &g) {
  static const std::string kLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  auto letter = [&] { return std::string(1, kLetters[g.Below(kLetters.size())]); };
  auto any = [&] { return g.Below(3) ? letter() : std::string(kPage[g.Below(sizeof kPage / sizeof kPage[0])].utf8); };
  std::vector<std::string> chars;
  unsigned long long pick = g.Below(20);
  const int word = 1 + (int)g.Below((unsigned long long)c.size);
  for (int i = 0; i < c.size; ++i) {
    if (pick < 3) chars.push_back(g.Below(6) ? " " : "\t");  // empty once trimmed
    else if (pick < 9) chars.push_back(i < word ? letter() : " ");
    else if (pick < 10) chars.push_back(i < 2 ? " " : letter());
    else if (pick < 11) chars.push_back(i < word ? letter() : std::string(1, '\0'));  // LOW-VALUES
    else chars.push_back(any());
  }
  std::string out;
  for (const std::string &ch : chars) out += ch;
  // psql's \copy ends the data at a line of \. alone, even inside a quoted
  // field; postgres.sh tries that record by itself.
  return out.find("\n\\.\n") == std::string::npos ? out : RandomText(c, g);
}

// Digits of the kind's range: all nines, zero, or any.
Value RandomNumber(const Column &c, Gen &g) {
  Value v;
  unsigned long long pick = g.Below(40);
  if (c.kind != Kind::kBinary && pick < 4) {
    (pick < 3 ? v.blanks : v.zeros) = true;
    return v;
  }
  if (c.kind == Kind::kBinary) {
    unsigned long long bits = g.rng(), top = 8 * (unsigned)c.size;
    if (top < 64) bits &= (1ULL << top) - 1;
    if (pick < 6) bits = pick % 2 ? 0 : (top < 64 ? (1ULL << top) - 1 : ~0ULL);
    if (pick == 6 && c.is_signed) bits = 1ULL << (top - 1);
    bool minus = c.is_signed && (bits >> (top - 1) & 1);
    unsigned long long m = minus ? (top < 64 ? (1ULL << top) - bits : 0ULL - bits) : bits;
    v.minus = minus;
    v.digits = std::to_string(m);
    return v;
  }
  for (int i = 0; i < c.digits; ++i)
    v.digits += pick < 8 ? '9' : pick < 12 ? '0' : (char)('0' + g.Below(10));
  v.minus = c.is_signed && g.Below(2);
  return v;
}

// A number written as its decimal text ("-12.50", "" for blanks) as the
// field's sign and unscaled digits.
Value Parse(const Column &c, const std::string &s) {
  Value v;
  if (c.kind == Kind::kText) {
    v.text = s;
    return v;
  }
  if (s.empty()) {
    v.blanks = true;
    return v;
  }
  v.minus = s[0] == '-';
  size_t point = s.find('.');
  int scale = point == std::string::npos ? 0 : (int)(s.size() - point - 1);
  if (scale != c.scale) {
    std::cerr << c.name << ": " << s << " has not " << c.scale << " decimals\n";
    std::exit(2);
  }
  for (char ch : s)
    if (ch >= '0' && ch <= '9') v.digits += ch;
  return v;
}

// The shipped example: a few accounts, with a name CSV must quote, an
// empty note and an empty number beside zero.
const std::vector<std::vector<std::string>> kExample = {
    {"1", "Anna van Dyke", "VIP", "-9546753.25", "12", "1.0500", "19.99", "931721596.12", "152320715",
     "123456789012345678901234567.8901", "-2", "65535", "-2147483648", "4294967295", "9223372036854775807",
     "18446744073709551615", "-1234.56", "6553.5", "-92233720368547758.08", "AC", "US"},
    {"2", "Smith, John", "", "0.00", "0", "0.0000", "0.00", "0.00", "0", "0.0000", "0", "0", "0", "0", "0", "0",
     "0.00", "0.0", "0.00", "", "GB"},
    {"3", "\"Quoted\" & Co", "  ", "", "", "", "", "", "", "", "32767", "1", "1", "1", "-1", "1", "0.01", "0.1",
     "0.01", "CL", ""},
    {"4", "Caf\xC3\xA9 M\xC3\xBCller", "late", "1500.00", "99999", "-999.9999", "99999.99", "-0.01", "999999999",
     "-999999999999999999999999999.9999", "-32768", "32768", "2147483647", "2147483648", "-9223372036854775808",
     "9223372036854775808", "21474836.47", "0.0", "92233720368547758.07", "SU", "DE"},
    {"5", "O'Brien; back\\slash", "\xC2\xA2", "12.50", "7", "0.0001", "0.01", "42.00", "42", "0.0001", "7", "7", "7",
     "7", "7", "7", "0.07", "0.7", "0.07", "AC", "FR"},
};

void Write(const std::string &path, const std::string &bytes) {
  std::ofstream f(path, std::ios::binary);
  f << bytes;
  if (!f.flush()) {
    std::cerr << "cannot write " << path << "\n";
    std::exit(2);
  }
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 4 && argc != 5) {
    std::cerr << "usage: loaders_gen DIR NAME RECORDS SEED | loaders_gen DIR NAME example\n";
    return 2;
  }
  const std::string base = std::string(argv[1]) + "/" + argv[2];
  const bool example = argc == 4;
  if (example && std::string(argv[3]) != "example") return 2;
  const long records = example ? (long)kExample.size() : std::atol(argv[3]);
  Gen g(example ? 37 : std::strtoull(argv[4], nullptr, 10));
  std::string data, rows, types;
  for (long r = 0; r < records; ++r) {
    std::string row;
    for (size_t k = 0; k < kCount; ++k) {
      const Column &c = kColumns[k];
      Value v = example ? Parse(c, kExample[(size_t)r][k])
                : k == 0 ? Parse(c, std::to_string(r + 1))
                : c.kind == Kind::kText ? Parse(c, RandomText(c, g))
                                        : RandomNumber(c, g);
      data += Encode(c, v, g);
      if (k) row += '\t';
      row += Cell(c, v);
    }
    data += std::string(kFiller, '\x40');
    rows += row + "\n";
  }
  for (const Column &c : kColumns) types += std::string(c.name) + "\t" + c.pg + "\t" + c.duck + "\t" + c.schema + "\n";
  Write(base + ".cpy", kCopybook);
  Write(base + ".ebc", data);
  Write(base + ".rows", rows);
  Write(base + ".types", types);
  return 0;
}
