// --chars: starts and lengths in UTF-8 characters. Each line is written as
// its characters, as UTF-8's definition cuts them (a byte that begins no
// valid sequence is one), and a field is the characters of its range.
#include <random>
#include <string>
#include <vector>

#include "e2e.h"

namespace {

using Chars = std::vector<std::string>;

struct Field {
  long long start, length;  // as a field line writes them: start from 1
};

std::string Text(const Chars &line) {
  std::string s;
  for (const std::string &c : line) s += c;
  return s;
}

// The characters of the field's range that the line holds.
std::string Cut(const Chars &line, const Field &f) {
  std::string s;
  for (long long k = f.start - 1; k < f.start - 1 + f.length; ++k)
    if (k >= 0 && k < (long long)line.size()) s += line[(size_t)k];
  return s;
}

std::string Trim(std::string s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.erase(0, 1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
  return s;
}

std::string CsvCell(const std::string &f) {
  if (f.find_first_of("\",\r\n") == std::string::npos) return f;
  std::string q = "\"";
  for (char c : f) q += c == '"' ? std::string("\"\"") : std::string(1, c);
  return q + "\"";
}

enum class Kind { kPlain, kQuoted, kCsv, kCsvTrim };

// The record line the model makes of the line, CR LF behind it.
std::string Model(const Chars &line, const std::vector<Field> &fields, Kind kind) {
  std::string out;
  for (size_t i = 0; i < fields.size(); ++i) {
    const std::string f = Cut(line, fields[i]);
    if (i > 0 && kind != Kind::kPlain) out += ',';
    if (kind == Kind::kPlain) out += f;
    if (kind == Kind::kQuoted) out.append("\"").append(f).append("\"");
    if (kind == Kind::kCsv) out += CsvCell(f);
    if (kind == Kind::kCsvTrim) out += CsvCell(Trim(f));
  }
  return out + "\r\n";
}

std::vector<std::string> Opts(Kind kind) {
  switch (kind) {
    case Kind::kPlain:
      return {};
    case Kind::kQuoted:
      return {"-d"};
    case Kind::kCsv:
      return {"--csv"};
    case Kind::kCsvTrim:
      return {"--csv", "--trim"};
  }
  return {};
}

std::string FieldLines(const std::vector<Field> &fields) {
  std::string s;
  for (const Field &f : fields) s += std::to_string(f.start) + "," + std::to_string(f.length) + "\n";
  return s;
}

// Bytes that begin no valid sequence, one character each, in the
// company they keep here.
const Chars kInvalid = {"a", "\x80", "\xC3\xA9", "\xE2", "\x82", "b", "\xF5", "\xC0", "\xAF",
                        "\xED", "\xA0", "\x80", "\xFF", "z"};

TEST_F(E2E, CharsCutWholeCharactersInEveryForm) {
  Chars many(300, "\xC3\xA4");
  many.insert(many.begin(), {"x", "\xE2\x82\xAC"});
  const std::vector<Chars> lines = {
      // 2-, 3- and 4-byte characters before and inside the fields.
      {"a", "b", "\xC3\xA9", "c", "d", "\xE2\x82\xAC", "x", "\xF0\x9F\x98\x80", "y", "z", "1", "2", "3"},
      {"\xE4\xB8\xAD", "\xE6\x96\x87", "\xE5\xAD\x97", "\xE7\xAC\xA6", "\xE6\xB5\x8B", "\xE8\xAF\x95", "\xE6\x95\xB0",
       "\xE6\x8D\xAE", "!", "\xF0\x90\x8D\x88", "\xF0\x90\x8D\x88"},
      kInvalid,
      // A sequence cut short by the line's end.
      {"A", "B", "\xF0", "\x9F", "\x98"},
      // Quotes, commas and blanks inside characters' company.
      {" ", "\xC3\xA9", ",", "\"", "\xC3\xBC", " ", "\t", "\xE2\x80\x9C", "q", " ", " ", "\xC3\x9F"},
      // Short lines: a field past the end is cut there, or empty.
      {"\xC3\xA9"},
      {"A", "\xC3\xA9"},
      // A line longer than the furthest field reaches.
      many,
  };
  const std::vector<Field> fields = {{1, 3}, {3, 4}, {0, 2}, {9, 2}, {5, 1}, {2, 0}, {12, 40}, {2, 3}};
  std::string input;
  for (const Chars &line : lines) input += Text(line) + "\r\n";
  for (Kind kind : {Kind::kPlain, Kind::kQuoted, Kind::kCsv, Kind::kCsvTrim}) {
    std::string want;
    for (const Chars &line : lines) want += Model(line, fields, kind);
    std::vector<std::string> opts = Opts(kind);
    opts.insert(opts.end(), {"-s", "--chars"});
    Ran r = Job(FieldLines(fields), input, opts);
    SCOPED_TRACE(testing::PrintToString(opts));
    EXPECT_RAN(r, 0, Done(lines.size()), "");
    EXPECT_EQ(s.read("out.txt"), want);
  }
}

// In bytes the same fields end inside characters, as they always did.
TEST_F(E2E, CharsWhereBytesEndInsideACharacter) {
  const std::string line = "a\xC3\xA9\xE2\x82\xAC" "b";
  struct {
    std::vector<std::string> opts;
    std::string out;
  } cases[] = {
      {{"-d", "-s"}, "\"a\xC3\",\"\xC3\xA9\xE2\"\r\n"},
      {{"-d", "-s", "--chars"}, "\"a\xC3\xA9\",\"\xC3\xA9\xE2\x82\xAC" "b\"\r\n"},
  };
  for (auto &c : cases) {
    Ran r = Job("1,2\n2,3\n", line + "\n", c.opts);
    EXPECT_RAN(r, 0, Done(1), "");
    EXPECT_EQ(s.read("out.txt"), c.out) << c.opts.size();
  }
}

// The plain form's header lines up with fields of characters.
TEST_F(E2E, CharsPadHeaderNamesToCharacters) {
  const std::string line = "\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F" "ab" "\xE2\x82\xAC" "cde\n";
  s.write("job.ctl", "in.txt\nout.txt\n1,6,Gr\xC3\xB6\xC3\x9F" "e\n7,4,\xC3\x9C" "bergr\xC3\xB6\xC3\x9F" "e\n0,3,a\n");
  s.write("in.txt", line);
  Ran r = Quarnel({"job.ctl", "-s", "--chars", "--header"});
  EXPECT_RAN(r, 0, Done(1), "");
  EXPECT_EQ(s.read("out.txt"),
            "Gr\xC3\xB6\xC3\x9F" "e \xC3\x9C" "ber" "a "
            "\r\n"
            "\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F" "ab" "\xE2\x82\xAC" "cde" "\xC3\xA4\xC3\xB6\r\n");
  r = Quarnel({"job.ctl", "-s", "--chars", "--header", "--csv"});
  EXPECT_RAN(r, 0, Done(1), "");
  EXPECT_EQ(s.read("out.txt"), "Gr\xC3\xB6\xC3\x9F" "e,\xC3\x9C" "bergr\xC3\xB6\xC3\x9F" "e,a\r\n"
                               "\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F" "ab,\xE2\x82\xAC" "cde,\xC3\xA4\xC3\xB6\r\n");
}

// A schema's starts and lengths count characters too.
TEST_F(E2E, CharsInASchema) {
  s.write("schema.csv", "column,start,length\nname,0,4\ncity,4,3\n");
  s.write("in.txt", "J\xC3\xBCrgM\xC3\xBCn\n\xE6\x9D\xB1\xE4\xBA\xAC\xE5\xA4\xA7\xE9\x98\xAA" "abc\n");
  Ran r = Quarnel({"--schema", "schema.csv", "--input", "in.txt", "--output", "-", "--csv", "--header", "--quiet",
                   "--chars", "--lf"});
  EXPECT_RAN(r, 0, "name,city\nJ\xC3\xBCrg,M\xC3\xBCn\n\xE6\x9D\xB1\xE4\xBA\xAC\xE5\xA4\xA7\xE9\x98\xAA,abc\n", "");
}

TEST_F(E2E, CharsRefusedWhereRecordsAreBytes) {
  s.write("cust.cpy", "       01 REC.\n           05 NAME PIC X(4).\n");
  struct {
    std::vector<std::string> opts;
    std::string err;
  } cases[] = {
      {{"--copybook", "cust.cpy"}, "Option --chars cannot go with --copybook, whose fields are bytes\n"},
      {{"--record", "8"}, "Option --chars cannot go with --record: its records are bytes, not lines of UTF-8 text\n"},
      {{"--rdw"}, "Option --chars cannot go with --rdw: its records are bytes, not lines of UTF-8 text\n"},
      {{"--code-page", "1252"}, "Option --chars cannot go with --code-page: a code page's characters are its bytes\n"},
  };
  for (auto &c : cases) {
    s.write("job.ctl", c.opts[0] == "--copybook" ? "in.txt\nout.txt\n" : "in.txt\nout.txt\n1,2\n");
    s.write("in.txt", "abcdefgh\n");
    s.write("out.txt", "precious\n");
    std::vector<std::string> args = {"job.ctl", "-s", "--chars"};
    args.insert(args.end(), c.opts.begin(), c.opts.end());
    Ran r = Quarnel(args);
    SCOPED_TRACE(c.opts[0]);
    EXPECT_RAN(r, 2, "", c.err + CLOSING);
    EXPECT_EQ(s.read("out.txt"), "precious\n");
  }
}

// Random lines of characters whose pieces never join into another: valid
// characters, bytes that begin none, a sequence cut short before ASCII.
Chars RandomLine(std::mt19937 &rng) {
  static const char *const kPieces[] = {"a", "b", " ", ",", "\"", "7", "\xC3\xA9", "\xC3\x9F", "\xE2\x82\xAC",
                                        "\xE4\xB8\xAD", "\xF0\x9F\x98\x80", "\x80", "\xFF", "\xC0"};
  Chars line;
  const size_t n = rng() % 7 == 0 ? 0 : rng() % 60;
  const bool ascii = rng() % 3 == 0;
  for (size_t i = 0; i < n; ++i) {
    if (ascii) {
      line.push_back(std::string(1, "abcdefgh ,"[rng() % 10]));
    } else if (rng() % 40 == 0) {
      line.insert(line.end(), {"\xE2", "\x82", "Q"});
    } else {
      line.push_back(kPieces[rng() % (sizeof kPieces / sizeof kPieces[0])]);
    }
  }
  return line;
}

struct Lines {
  std::string input, want;
  unsigned long long records = 0;
};

// About bytes of random lines and what the model makes of them; empty
// lines are no records.
Lines RandomLines(unsigned seed, size_t bytes, const std::vector<Field> &fields, Kind kind) {
  std::mt19937 rng(seed);
  Lines l;
  bool longer = false;
  while (l.input.size() < bytes) {
    Chars line = RandomLine(rng);
    // One line far longer than a piece the threads read, which the writer
    // reads as one thread does.
    if (!longer && l.input.size() > bytes / 3) {
      line.insert(line.end(), 1 << 20, "\xE4\xB8\xAD");
      longer = true;
    }
    l.input += Text(line) + (rng() % 2 ? "\r\n" : "\n");
    if (line.empty()) continue;
    l.want += Model(line, fields, kind);
    ++l.records;
  }
  return l;
}

TEST_F(E2E, CharsOnThreadsAsOnOne) {
  const std::vector<Field> fields = {{1, 5}, {4, 9}, {20, 3}, {0, 2}, {30, 40}};
  s.write("job.ctl", "in.txt\nout.txt\n" + FieldLines(fields));
  s.write("pipe.ctl", "-\nout.txt\n" + FieldLines(fields));
  for (Kind kind : {Kind::kPlain, Kind::kCsvTrim}) {
    Lines l = RandomLines(kind == Kind::kPlain ? 3 : 4, 6 << 20, fields, kind);
    s.write("in.txt", l.input);
    std::vector<std::string> form = Opts(kind);
    for (const char *jobs : {"1", "3"}) {
      std::vector<std::string> args = {"job.ctl", "-s", "--chars", "--jobs", jobs};
      args.insert(args.end(), form.begin(), form.end());
      Ran r = Quarnel(args);
      SCOPED_TRACE(std::string("--jobs ") + jobs + " " + testing::PrintToString(form));
      EXPECT_RAN(r, 0, Done(l.records), "");
      EXPECT_TRUE(s.read("out.txt") == l.want);
    }
    std::string opts;
    for (const std::string &o : form) opts += " " + o;
    Ran r = Sh("exec $Q pipe.ctl -s --chars --jobs 3" + opts + " < in.txt");
    EXPECT_RAN(r, 0, Done(l.records), "");
    EXPECT_TRUE(s.read("out.txt") == l.want);
  }
}

// Ranges cut anywhere, inside characters too, joined are the whole run.
TEST_F(E2E, CharsRangesJoinedAreTheWholeRun) {
  const std::vector<Field> fields = {{1, 5}, {4, 9}, {20, 3}};
  s.write("job.ctl", "in.txt\n-\n" + FieldLines(fields));
  Lines l = RandomLines(9, 200000, fields, Kind::kCsv);
  s.write("in.txt", l.input);
  Ran whole = Quarnel({"job.ctl", "--quiet", "--chars", "--csv", "--header"});
  ASSERT_EQ(whole.status, 0);
  EXPECT_TRUE(whole.out == "FIELD1,FIELD2,FIELD3\r\n" + l.want);
  std::mt19937 rng(5);
  std::vector<size_t> cuts = {0};
  while (cuts.back() < l.input.size()) cuts.push_back(cuts.back() + 1 + rng() % 40000);
  std::string joined;
  for (size_t i = 0; i + 1 < cuts.size(); ++i) {
    const std::string range = std::to_string(cuts[i]) + "-" + (i + 2 < cuts.size() ? std::to_string(cuts[i + 1]) : "");
    Ran r = Quarnel({"job.ctl", "--quiet", "--chars", "--csv", "--header", "--range", range});
    ASSERT_EQ(r.status, 0) << range << r.err;
    joined += r.out;
  }
  EXPECT_TRUE(joined == whole.out);
}

}  // namespace
