// The switches beyond the classic three: --csv, --header, --trim, --lf, and
// the refusal of a switch that is not known.
#include <random>
#include <string>
#include <vector>

#include "e2e.h"

namespace {

// Records and their fields as an RFC 4180 reader reads them; false when the
// text is not valid CSV.
bool ParseCsv(const std::string &text, std::vector<std::vector<std::string>> *rows) {
  std::vector<std::string> row;
  std::string field;
  size_t i = 0;
  bool any = false;  // the record has begun
  while (i < text.size()) {
    if (text[i] == '"' && field.empty()) {
      for (++i;; ++i) {
        if (i >= text.size()) return false;
        if (text[i] == '"') {
          if (i + 1 < text.size() && text[i + 1] == '"') {
            field += '"';
            ++i;
          } else {
            ++i;
            break;
          }
        } else {
          field += text[i];
        }
      }
      any = true;
      if (i < text.size() && text[i] != ',' && text[i] != '\r' && text[i] != '\n') return false;
      continue;
    }
    char c = text[i++];
    if (c == ',') {
      row.push_back(field);
      field.clear();
      any = true;
    } else if (c == '\r' || c == '\n') {
      if (c == '\r' && (i >= text.size() || text[i] != '\n')) return false;
      if (c == '\r') ++i;
      row.push_back(field);
      rows->push_back(row);
      row.clear();
      field.clear();
      any = false;
    } else {
      if (c == '"') return false;  // a quote inside an unquoted field
      field += c;
      any = true;
    }
  }
  return !any;  // every record ends with its line end
}

std::string Trimmed(std::string s) {
  while (!s.empty() && (unsigned char)s.front() <= 0x20) s.erase(0, 1);
  while (!s.empty() && (unsigned char)s.back() <= 0x20) s.pop_back();
  return s;
}

TEST_F(E2E, NewSwitches) {
  const std::string rec = "  Big \"Joe\" ,x\tAB\r\n";
  const std::string fields = "1,12,Name, first\n13,3\n16,2,Code\n";
  struct {
    std::vector<std::string> opts;
    std::string out;
  } cases[] = {
      {{"--csv"}, "\"  Big \"\"Joe\"\" \",\",x\t\",AB\r\n"},
      {{"--csv", "-d", "-a"}, "\"  Big \"\"Joe\"\" \",\",x\t\",AB\r\n"},
      {{"--csv", "--trim"}, "\"Big \"\"Joe\"\"\",\",x\",AB\r\n"},
      {{"--trim"}, "Big \"Joe\",xAB\r\n"},
      {{"--trim", "-d", "-a"}, "\"Big \"Joe\"\",\",x\",\"AB\",\r\n"},
      {{"--lf"}, "  Big \"Joe\" ,x\tAB\n"},
      {{"--lf", "-d"}, "\"  Big \"Joe\" \",\",x\t\",\"AB\"\n"},
      {{"--header"}, "Name, first FIECo\r\n  Big \"Joe\" ,x\tAB\r\n"},
      {{"--header", "-d"}, "\"Name, first\",\"FIELD2\",\"Code\"\r\n\"  Big \"Joe\" \",\",x\t\",\"AB\"\r\n"},
      {{"--header", "-d", "-a"}, "\"Name, first\",\"FIELD2\",\"Code\",\r\n\"  Big \"Joe\" \",\",x\t\",\"AB\",\r\n"},
      {{"--header", "--csv", "--trim", "--lf"}, "\"Name, first\",FIELD2,Code\n\"Big \"\"Joe\"\"\",\",x\",AB\n"},
  };
  for (auto &c : cases) {
    std::vector<std::string> opts = c.opts;
    opts.push_back("-s");
    Ran r = Job(fields, rec, opts);
    EXPECT_RAN(r, 0, Done(1), "");
    EXPECT_EQ(s.read("out.txt"), c.out) << testing::PrintToString(c.opts);
  }
}

TEST_F(E2E, CsvQuotesOnlyWhatNeedsIt) {
  struct {
    std::string fields, in, out;
  } cases[] = {
      {"1,3\n4,3\n", "   \"\"\"\n", "   ,\"\"\"\"\"\"\"\"\r\n"},      // blanks alone; quotes alone
      {"1,0\n2,5\n9,3\n", "ab\n", ",b,\r\n"},                          // empty fields, a short record
      {"1,2\n1,2\n2,2\n", "a,b\n", "\"a,\",\"a,\",\",b\"\r\n"},       // repeated and overlapping
      {"", "abc\n\n", "\r\n"},                                          // no field lines at all
      {"1,4\n", std::string("\0\xff,\x80\n", 5), std::string("\"\0\xff,\x80\"\r\n", 8)},  // bytes as they are
  };
  for (auto &c : cases) {
    Ran r = Job(c.fields, c.in, {"--csv", "-s"});
    EXPECT_EQ(r.status, 0) << c.fields;
    EXPECT_EQ(s.read("out.txt"), c.out) << c.fields;
  }
  // With --raw a carriage return can stand in a field: it needs quotes too.
  Ran r = Job("1,3\n", "a\rb\n", {"--csv", "--raw", "-s"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(s.read("out.txt"), "\"a\rb\"\r\n");
}

// A line of \. alone ends the data PostgreSQL's COPY reads from psql: a
// record that would be that line is written quoted, as PostgreSQL writes it.
TEST_F(E2E, CsvNeverWritesTheEndOfDataLine) {
  struct {
    std::string fields, in;
    std::vector<std::string> opts;
    std::string out;
  } cases[] = {
      {"1,2\n", "\\.\nab\n", {}, "\"\\.\"\r\nab\r\n"},
      {"1,4\n", " \\. \n", {"--trim"}, "\"\\.\"\r\n"},
      {"1,4\n", " \\. \n", {}, " \\. \r\n"},                      // not the line alone
      {"1,2\n3,1\n", "\\.x\n", {}, "\\.,x\r\n"},                // two cells
      {"1,2\n", "\\.\n", {"--null", "\\."}, "\"\\.\"\r\n"},  // text that reads as NULL, quoted once
  };
  for (auto &c : cases) {
    std::vector<std::string> opts = {"--csv", "-s"};
    opts.insert(opts.end(), c.opts.begin(), c.opts.end());
    Ran r = Job(c.fields, c.in, opts);
    EXPECT_EQ(r.status, 0) << c.fields << c.in;
    EXPECT_EQ(s.read("out.txt"), c.out) << c.fields << c.in;
  }
}

TEST_F(E2E, PlainHeaderLinesUpWithTheFields) {
  struct {
    std::string fields, out;
  } cases[] = {
      {"0,4,Name\n5,2,X\n", "NamX \r\nABCEF\r\n"},            // a start of 0 takes a byte less
      {"1,2,Id\n3,2147483647,Rest\n", "IdRest\r\nABCDEFGH\r\n"},  // to the end of the line: not padded
      {"1,3,Longer\n4,0,Empty\n", "Lon\r\nABC\r\n"},
  };
  for (auto &c : cases) {
    Ran r = Job(c.fields, "ABCDEFGH\n", {"--header", "-s"});
    EXPECT_RAN(r, 0, Done(1), "");
    EXPECT_EQ(s.read("out.txt"), c.out) << c.fields;
  }
}

TEST_F(E2E, HeaderIsNotARecord) {
  Ran r = Job("2,4,Code\n", "", {"--header", "-s"});
  EXPECT_RAN(r, 0, Done(0), "");
  EXPECT_EQ(s.read("out.txt"), "Code\r\n");
  r = Job("2,4,Code\n", "ABCDEFG\nHIJKLMN\n", {"--header", "-s", "--csv"});
  EXPECT_RAN(r, 0, Done(2), "");
  EXPECT_EQ(s.read("out.txt"), "Code\r\nBCDE\r\nIJKL\r\n");
  // A third token was ignored until now, and still is without --header.
  r = Job("2,4,Code\n10,1,x\n", "ABCDEFGHIJKLM\n", {"-s"});
  EXPECT_EQ(s.read("out.txt"), "BCDEJ\r\n");
}

TEST_F(E2E, UnknownSwitchesAreRefused) {
  s.write("out.txt", "precious\n");
  const std::string list = "\"quarnel --help\" shows the options.\n";
  for (std::string bad : {"--cvs", "---", "--CSV", "--trim=yes", "--recordx"}) {
    // On standard error: nothing says yet whether standard output is to
    // carry records.
    Ran r = Quarnel({"nothere.ctl", "-s", bad});
    EXPECT_RAN(r, 2, "", "Unknown option " + bad + "\n" + list + CLOSING);
  }
  // Single-dash arguments that are no option are still ignored; a long
  // option's name with one dash is not (options_test).
  Ran r = Job("2,4\n", "ABCDEF\n", {"-x", "-cvs", "-s"});
  EXPECT_RAN(r, 0, Done(1), "");
  r = Job("2,4\n", "ABCDEF\n", {"-x", "-csv", "-s"});
  EXPECT_RAN(r, 2, "", "Unknown option -csv; did you mean --csv?\n" + CLOSING);
}

// Random fixed-width records of awkward bytes: the CSV read back gives every
// field's bytes exactly.
TEST_F(E2E, CsvReadsBackExactly) {
  std::mt19937 random(20261220);
  const std::string alphabet = std::string("\"\", \t\tabcXYZ09\x80\xa0\xff\xc3\xa9", 19) + std::string(1, '\0');
  for (int round = 0; round < 30; ++round) {
    std::vector<std::pair<int, int>> table;  // start from 1, length
    std::string fields;
    for (int f = 0, n = 1 + (int)(random() % 6); f < n; ++f) {
      table.push_back({1 + (int)(random() % 12), (int)(random() % 8)});
      fields += std::to_string(table.back().first) + "," + std::to_string(table.back().second) + "\n";
    }
    std::vector<std::string> records;
    std::string in;
    for (int i = 0, n = 1 + (int)(random() % 40); i < n; ++i) {
      std::string rec(1 + random() % 16, 'x');
      for (char &c : rec) c = alphabet[random() % alphabet.size()];
      records.push_back(rec);
      in += rec + (i % 2 ? "\r\n" : "\n");
    }
    for (bool trim : {false, true}) {
      std::vector<std::string> opts = {"--csv", "-s"};
      if (trim) opts.push_back("--trim");
      Ran r = Job(fields, in, opts);
      ASSERT_EQ(r.status, 0);
      std::vector<std::vector<std::string>> rows;
      ASSERT_TRUE(ParseCsv(s.read("out.txt"), &rows)) << round;
      ASSERT_EQ(rows.size(), records.size());
      for (size_t i = 0; i < records.size(); ++i) {
        ASSERT_EQ(rows[i].size(), table.size()) << round << " " << i;
        for (size_t f = 0; f < table.size(); ++f) {
          size_t from = (size_t)table[f].first - 1;
          std::string want = from < records[i].size() ? records[i].substr(from, (size_t)table[f].second) : "";
          if (trim) want = Trimmed(want);
          ASSERT_EQ(rows[i][f], want) << round << " " << i << " " << f;
        }
      }
    }
  }
}

// A field as RFC 4180 writes it: in quotes, with its quotes doubled, when
// it holds a quote, a comma, a carriage return or a line feed.
std::string Rfc4180(const std::string &field) {
  if (field.find_first_of("\",\r\n") == std::string::npos) return field;
  std::string out = "\"";
  for (char c : field) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

// The line the fields of the table (start from 1, length) make of a record.
// With a NULL text, an empty field and one that reads as it are quoted, so
// that a loader takes neither for NULL.
std::string CsvLine(const std::string &rec, const std::vector<std::pair<size_t, size_t>> &table, bool trim,
                    const std::string *null = nullptr) {
  std::string line;
  for (size_t f = 0; f < table.size(); ++f) {
    const size_t from = table[f].first - 1;
    std::string field = from < rec.size() ? rec.substr(from, table[f].second) : "";
    if (trim) field = Trimmed(field);
    if (f) line += ',';
    line += null && (field.empty() || field == *null) ? "\"" + field + "\"" : Rfc4180(field);
  }
  return line + "\r\n";
}

// CP037 as IBM defines it, for the bytes these records use.
char Ebcdic(char c) {
  static const std::string kLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  static const unsigned char kCodes[] = {0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9, 0xD1, 0xD2, 0xD3, 0xD4,
                                         0xD5, 0xD6, 0xD7, 0xD8, 0xD9, 0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xE7, 0xE8, 0xE9};
  const size_t at = kLetters.find(c);
  if (at != std::string::npos) return (char)kCodes[at];
  switch (c) {
    case ' ': return '\x40';
    case '"': return '\x7F';
    case ',': return '\x6B';
    case '\r': return '\x0D';
    case '\n': return '\x25';
    default: ADD_FAILURE() << "no CP037 byte for " << (int)c; return c;
  }
}

// Whether a record's fields need quotes is told once for the whole record,
// and field by field only where a byte of one may need them: a quote, a
// comma, CR or LF in one field alone, at its first or last byte, in its
// trimmed blanks, just outside it, in a record that ends inside a field or
// is shorter than the look, in bytes as they are and decoded from EBCDIC.
TEST_F(E2E, CsvQuotesWhereverTheByteStands) {
  const std::vector<std::pair<size_t, size_t>> table = {{1, 4}, {10, 10}, {30, 20}, {60, 10}};
  const std::string fields = "1,4\n10,10\n30,20\n60,10\n";
  std::string base(80, ' ');
  for (size_t i = 0; i < base.size(); ++i)
    if (i % 7 != 3) base[i] = (char)('A' + i % 26);
  // Blanks at fields' ends, for --trim to take off with what stands there.
  for (size_t at : {9, 18, 29, 48}) base[at] = ' ';
  const size_t lengths[] = {80, 69, 65, 64, 63, 50, 40, 33, 32, 31, 20, 16, 15, 5};
  struct Mode {
    std::vector<std::string> opts;
    std::string specials;
    bool fixed, ebcdic;
    const std::string *null = nullptr;
  };
  const std::string null = "ABC";  // the first field, trimmed
  const Mode modes[] = {
      {{}, "\",", false, false},
      {{"--null", null}, "\",", false, false, &null},
      {{"--raw"}, "\"\r", false, false},
      {{"--record", "80"}, ",\n\r", true, false},
      {{"--record", "80", "--code-page", "037"}, "\",\r\n", true, true},
  };
  for (const Mode &m : modes) {
    for (bool trim : {false, true}) {
      std::string in, want;
      for (char special : m.specials) {
        for (size_t len : m.fixed ? std::vector<size_t>{80} : std::vector<size_t>(std::begin(lengths), std::end(lengths))) {
          std::string rec = base.substr(0, len);
          want += CsvLine(rec, table, trim, m.null);  // and none at all
          in += rec + (m.fixed ? "" : "\n");
          for (size_t at = 0; at < len; ++at) {
            rec = base.substr(0, len);
            rec[at] = special;
            want += CsvLine(rec, table, trim, m.null);
            in += rec + (m.fixed ? "" : "\n");
          }
        }
      }
      if (m.ebcdic)
        for (char &c : in) c = Ebcdic(c);
      std::vector<std::string> opts = m.opts;
      opts.insert(opts.end(), {"--csv", "-s"});
      if (trim) opts.push_back("--trim");
      Ran r = Job(fields, in, opts);
      EXPECT_EQ(r.status, 0) << testing::PrintToString(opts);
      EXPECT_EQ(s.read("out.txt"), want) << testing::PrintToString(opts);
    }
  }
}

}  // namespace
