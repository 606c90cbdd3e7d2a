// --describe: the layout's columns for a loader, and no file of the job
// touched. The types are the model's, from IBM's definitions of the
// pictures and usages; SQLite and Python's json take the text.
#include <string>
#include <vector>

#include "e2e.h"

namespace {

class Describe : public E2E {
 protected:
  void SetUp() override {
    if (Sh("python3 -c 'import json, sqlite3'").status != 0) GTEST_SKIP() << "python3 is not installed";
  }
  // The statements run by SQLite, then each column of the table as
  // "name|declared type", one a line.
  Ran Sqlite(const std::string &sql_file, const std::string &table) {
    s.write("table.txt", table);
    return Sh("python3 -c '\n"
              "import sqlite3, sys\n"
              "db = sqlite3.connect(\":memory:\")\n"
              "db.executescript(open(sys.argv[1], encoding=\"utf-8\").read())\n"
              "name = open(\"table.txt\", encoding=\"utf-8\").read()\n"
              "for row in db.execute(\"select name, type from pragma_table_info(?)\", (name,)):\n"
              "    print(row[0] + \"|\" + row[1])\n"
              "' " + sql_file);
  }
};

// A copybook entry and what it holds: text of so many characters, or a
// number of so many digits and places after the point (negative for P on
// the right), in a usage.
struct Entry {
  std::string name, clause;
  enum Usage { kText, kDisplay, kPacked, kBinary } usage;
  int digits, scale;  // kText: digits is the length
  bool is_signed;
};

const Entry kEntries[] = {
    {"CUST-ID", "PIC 9(8)", Entry::kDisplay, 8, 0, false},
    {"BALANCE", "PIC S9(7)V99", Entry::kDisplay, 9, 2, true},
    {"LEAD-SEP", "PIC S9(3)V9 SIGN LEADING SEPARATE", Entry::kDisplay, 4, 1, true},
    {"HUNDREDS", "PIC 9(3)PP", Entry::kDisplay, 3, -2, false},
    {"TINY", "PIC PP99", Entry::kDisplay, 2, 4, false},
    {"AMOUNT", "PIC S9(9)V99 COMP-3", Entry::kPacked, 11, 2, true},
    {"PACKED-U", "PIC 9(5) PACKED-DECIMAL", Entry::kPacked, 5, 0, false},
    {"B2S", "PIC S9(4) COMP", Entry::kBinary, 4, 0, true},
    {"B2U", "PIC 9(4) COMP", Entry::kBinary, 4, 0, false},
    {"B4S", "PIC S9(9) COMP-4", Entry::kBinary, 9, 0, true},
    {"B4U", "PIC 9(9) BINARY", Entry::kBinary, 9, 0, false},
    {"B8S", "PIC S9(18) COMP-5", Entry::kBinary, 18, 0, true},
    {"B8U", "PIC 9(18) COMP", Entry::kBinary, 18, 0, false},
    {"B4-SCALED", "PIC S9(5)V99 COMP", Entry::kBinary, 7, 2, true},
    {"B2U-SCALED", "PIC 9(2)V99 COMP", Entry::kBinary, 4, 2, false},
    {"B2-HUNDREDS", "PIC S9(3)PP COMP", Entry::kBinary, 3, -2, true},
    {"CUST-NAME", "PIC X(30)", Entry::kText, 30, 0, false},
    {"CODE", "PIC A(3)", Entry::kText, 3, 0, false},
};

// A binary field's bytes by its digits, and the range they hold as
// TRUNC(BIN) stores it: -2^(8b-1) to 2^(8b-1)-1, or 0 to 2^(8b)-1.
int BinaryBytes(int digits) { return digits <= 4 ? 2 : digits <= 9 ? 4 : 8; }
unsigned long long Most(int bytes, bool is_signed) {
  const int bits = 8 * bytes - (is_signed ? 1 : 0);
  return bits == 64 ? ~0ULL : (1ULL << bits) - 1;
}

struct Type {
  std::string sql;
  std::string json;  // "type precision scale maxLength minimum maximum", "-" where none
};

Type Numeric(int digits, int scale) {
  const int places = scale > 0 ? scale : 0;
  const int precision = (digits - scale > 0 ? digits - scale : 0) + places;
  std::string sql = "NUMERIC(" + std::to_string(precision) + (places ? "," + std::to_string(places) : "") + ")";
  return {sql, std::string(places ? "number " : "integer ") + std::to_string(precision) + " " +
                   std::to_string(places) + " - - -"};
}

Type TypeOf(const Entry &e) {
  if (e.usage == Entry::kText) return {"VARCHAR(" + std::to_string(e.digits) + ")", "string - - " + std::to_string(e.digits) + " - -"};
  if (e.usage != Entry::kBinary) return Numeric(e.digits, e.scale);
  const int bytes = BinaryBytes(e.digits);
  const unsigned long long most = Most(bytes, e.is_signed);
  const std::string least = e.is_signed ? "-" + std::to_string(most + 1) : "0";
  // The least's magnitude, 2^(8b-1), has the digits of the most.
  if (e.scale != 0) return Numeric((int)std::to_string(most).size(), e.scale);
  // The narrowest integer type that holds the range.
  const struct {
    const char *name;
    unsigned long long most;
  } kInts[] = {{"SMALLINT", 32767}, {"INTEGER", 2147483647}, {"BIGINT", 9223372036854775807ULL}};
  for (const auto &t : kInts)
    if (most <= t.most) return {t.name, "integer - - - " + least + " " + std::to_string(most)};
  return Numeric((int)std::to_string(most).size(), 0);
}

std::string CopybookText() {
  std::string text = "       01 REC.\n";
  for (const Entry &e : kEntries) text += "          05 " + e.name + " " + e.clause + ".\n";
  text += "          05 FILLER PIC X(5).\n          05 OCC PIC X(2) OCCURS 2.\n";
  return text;
}

// Every kind of field: the CREATE TABLE the model gives, taken by SQLite
// with its names and types as declared, and named as --header names them.
TEST_F(Describe, SqlOfEveryKindOfField) {
  s.write("cust.cpy", CopybookText());
  std::string want = "CREATE TABLE cust (\n", columns;
  for (const Entry &e : kEntries) {
    want += "  \"" + e.name + "\" " + TypeOf(e).sql + ",\n";
    columns += e.name + "|" + TypeOf(e).sql + "\n";
  }
  want += "  \"OCC_1\" VARCHAR(2),\n  \"OCC_2\" VARCHAR(2)\n);\n";
  columns += "OCC_1|VARCHAR(2)\nOCC_2|VARCHAR(2)\n";
  Ran r = Quarnel({"--copybook", "cust.cpy", "--describe", "sql"});
  EXPECT_RAN(r, 0, want, "");
  s.write("cust.sql", r.out);
  EXPECT_RAN(Sqlite("cust.sql", "cust"), 0, columns, "");
  s.write("empty.dat", "");
  Ran header = Quarnel({"--copybook", "cust.cpy", "--input", "empty.dat", "--output", "-", "--csv", "--header",
                        "--quiet", "--lf"});
  std::string names;
  for (const Entry &e : kEntries) names += e.name + ",";
  names += "OCC_1,OCC_2";
  EXPECT_RAN(header, 0, names + "\n", "");
}

// The same columns as a Table Schema, read back by Python's json.
TEST_F(Describe, JsonOfEveryKindOfField) {
  s.write("cust.cpy", CopybookText());
  std::string want;
  for (const Entry &e : kEntries) want += e.name + " " + TypeOf(e).json + "\n";
  want += "OCC_1 string - - 2 - -\nOCC_2 string - - 2 - -\nmissing -\n";
  Ran r = Quarnel({"--copybook", "cust.cpy", "--describe", "json"});
  EXPECT_EQ(r.status, 0) << r.err;
  s.write("cust.json", r.out);
  const std::string read =
      "python3 -c '\n"
      "import json, sys\n"
      "schema = json.load(open(sys.argv[1], encoding=\"utf-8\"))\n"
      "for f in schema[\"fields\"]:\n"
      "    c = f.get(\"constraints\", {})\n"
      "    v = [f[\"name\"], f[\"type\"], f.get(\"precision\"), f.get(\"scale\"), c.get(\"maxLength\"),\n"
      "         c.get(\"minimum\"), c.get(\"maximum\")]\n"
      "    print(\" \".join(\"-\" if x is None else str(x) for x in v))\n"
      "print(\"missing\", \" \".join(schema.get(\"missingValues\", [\"-\"])))\n"
      "' ";
  EXPECT_RAN(Sh(read + "cust.json"), 0, want, "");
  r = Quarnel({"--copybook", "cust.cpy", "--describe", "json", "--null", "\\N"});
  s.write("null.json", r.out);
  Ran back = Sh(read + "null.json");
  EXPECT_EQ(back.out.substr(back.out.rfind("missing")), "missing \\N\n");
}

// A control file's or a schema's fields are text of their length; names
// are quoted where SQL would change or refuse them, and come back as the
// header writes them.
TEST_F(Describe, NamesAsTheHeaderWritesThem) {
  struct {
    std::string name, sql;
  } names[] = {
      {"code", "code"},         {"order", "\"order\""},       {"Mixed", "\"Mixed\""},
      {"a\"b", "\"a\"\"b\""},   {"2x", "\"2x\""},             {"with space", "\"with space\""},
      {"caf\xc3\xa9", "\"caf\xc3\xa9\""}, {"", "\"FIELD8\""}, {"_n9", "_n9"},
  };
  std::string fields, want = "CREATE TABLE \"my job\" (\n", columns, header;
  int start = 1;
  for (auto &n : names) {
    fields += std::to_string(start) + ",2" + (n.name.empty() ? "" : "," + n.name) + "\n";
    want += "  " + n.sql + " VARCHAR(2)" + (&n == &names[8] ? "\n" : ",\n");
    std::string shown = n.name.empty() ? "FIELD8" : n.name;
    columns += shown + "|VARCHAR(2)\n";
    header += (start > 1 ? "," : "") + (n.name == "a\"b" ? std::string("\"a\"\"b\"") : shown);
    start += 2;
  }
  want += ");\n";
  s.write("my job.ctl", "in.txt\nout.txt\n" + fields + "0,5,first\n");
  Ran r = Quarnel({"my job.ctl", "--describe", "sql"});
  want.insert(want.rfind("\n);"), ",\n  first VARCHAR(4)");  // a start of 0 loses a byte
  EXPECT_RAN(r, 0, want, "");
  s.write("job.sql", r.out);
  EXPECT_RAN(Sqlite("job.sql", "my job"), 0, columns + "first|VARCHAR(4)\n", "");
  s.write("in.txt", std::string(18, 'x') + "\n");
  Ran h = Quarnel({"my job.ctl", "--csv", "--header", "--quiet", "--lf", "--output", "-"});
  EXPECT_EQ(h.out.substr(0, h.out.find('\n')), header + ",first");

  // A schema keeps its names without --header; --table names the table.
  s.write("ledger.csv", "column,start,length\nid,0,6\n\"Name \"\"x\"\"\",6,30\n");
  r = Quarnel({"--schema", "ledger.csv", "--describe", "sql", "--table", "t\"2"});
  EXPECT_RAN(r, 0, "CREATE TABLE \"t\"\"2\" (\n  id VARCHAR(6),\n  \"Name \"\"x\"\"\" VARCHAR(30)\n);\n", "");
  s.write("ledger.sql", r.out);
  EXPECT_RAN(Sqlite("ledger.sql", "t\"2"), 0, "id|VARCHAR(6)\nName \"x\"|VARCHAR(30)\n", "");
  // SQLite reads CREATE TABLE if as the start of IF NOT EXISTS.
  r = Quarnel({"--schema", "ledger.csv", "--describe", "sql", "--table", "if"});
  EXPECT_RAN(r, 0, "CREATE TABLE \"if\" (\n  id VARCHAR(6),\n  \"Name \"\"x\"\"\" VARCHAR(30)\n);\n", "");
  s.write("if.sql", r.out);
  EXPECT_RAN(Sqlite("if.sql", "if"), 0, "id|VARCHAR(6)\nName \"x\"|VARCHAR(30)\n", "");

  // Names the header repeats are told apart: a table's columns must differ.
  s.write("twice.ctl", "in.txt\nout.txt\n1,1,Code\n2,1,code\n");
  r = Quarnel({"twice.ctl", "--describe", "sql"});
  EXPECT_RAN(r, 0, "CREATE TABLE twice (\n  \"Code\" VARCHAR(1),\n  code_2 VARCHAR(1)\n);\n", "");
  s.write("twice.sql", r.out);
  EXPECT_RAN(Sqlite("twice.sql", "twice"), 0, "Code|VARCHAR(1)\ncode_2|VARCHAR(1)\n", "");
}

// Words DuckDB 2 takes for its own where a column's name stands (its
// duckdb_keywords() of type_function that CREATE TABLE refuses) are quoted.
TEST_F(Describe, DuckdbWordsAreQuoted) {
  const std::vector<std::string> words = {"at", "by", "unpack"};
  std::string fields, want = "CREATE TABLE kw (\n", columns;
  for (size_t i = 0; i < words.size(); ++i) {
    fields += std::to_string(i + 1) + ",1," + words[i] + "\n";
    want += "  \"" + words[i] + "\" VARCHAR(1)" + (i + 1 < words.size() ? ",\n" : "\n");
    columns += words[i] + "|VARCHAR(1)\n";
  }
  s.write("kw.ctl", "in.txt\nout.txt\n" + fields);
  Ran r = Quarnel({"kw.ctl", "--describe", "sql"});
  EXPECT_RAN(r, 0, want + ");\n", "");
  s.write("kw.sql", r.out);
  EXPECT_RAN(Sqlite("kw.sql", "kw"), 0, columns, "");
}

// No file of the job is opened: an input that is a FIFO no one writes
// does not hold the run, and the output is neither made nor emptied.
TEST_F(Describe, TouchesNoFileOfTheJob) {
  s.write("job.ctl", "in.fifo\nout.txt\n1,4,Code\n");
  ASSERT_EQ(Sh("mkfifo in.fifo").status, 0);
  const std::string want = "CREATE TABLE job (\n  \"Code\" VARCHAR(4)\n);\n";
  Ran r = Sh("timeout 10 $Q job.ctl --describe sql");
  EXPECT_RAN(r, 0, want, "");
  EXPECT_FALSE(s.exists("out.txt"));
  s.write("out.txt", "old");
  s.write("other.txt", "other");
  for (const auto &more : {"", " --output other.txt --input in.fifo", " --csv --header --output -"}) {
    r = Sh(std::string("timeout 10 $Q job.ctl --describe sql") + more);
    SCOPED_TRACE(more);
    EXPECT_RAN(r, 0, want, "");
  }
  EXPECT_EQ(s.read("out.txt"), "old");
  EXPECT_EQ(s.read("other.txt"), "other");
  s.write("r.cpy", "       01 R.\n          05 A PIC X(3).\n");
  r = Sh("timeout 10 $Q --copybook r.cpy --describe json");
  EXPECT_RAN(r, 0, "{\"fields\": [\n  {\"name\": \"A\", \"type\": \"string\", \"constraints\": {\"maxLength\": 3}}\n]}\n", "");
  // Standard output appended to the layout file is refused, as a run's
  // output there is, and the file keeps its text.
  s.write("r.csv", "column,start,length\nA,0,3\n");
  for (const char *layout : {"--copybook r.cpy", "--schema r.csv"}) {
    SCOPED_TRACE(layout);
    const std::string file = std::string(layout).substr(std::string(layout).find(' ') + 1);
    const std::string before = s.read(file);
    r = Sh(std::string("$Q ") + layout + " --describe sql >> " + file);
    EXPECT_RAN(r, 2, "", "Layout file and Output file can not have the same name.\n" + CLOSING);
    EXPECT_EQ(s.read(file), before);
  }
}

// What cannot be described is told on standard error, nothing on
// standard output, and no file is touched.
TEST_F(Describe, Refusals) {
  s.write("job.ctl", "in.txt\nout.txt\n1,4,Code\n");
  s.write("esc.ctl", "in.txt\nout.txt\n1,4,Co\x1b[2Jde\n");
  s.write("latin.ctl", "in.txt\nout.txt\n1,4,caf\xe9\n");
  s.write("none.ctl", "in.txt\nout.txt\n");
  struct {
    std::vector<std::string> args;
    int status;
    std::string err;
  } cases[] = {
      {{"job.ctl", "--describe", "xml"}, 2, "Option --describe needs sql or json, not xml\n"},
      {{"job.ctl", "--table", "t"}, 2, "Option --table needs --describe sql\n"},
      {{"job.ctl", "--describe", "json", "--table", "t"}, 2, "Option --table needs --describe sql\n"},
      {{"job.ctl", "--describe", "sql", "--table", ""}, 2, "Option --table needs a table name\n"},
      {{"esc.ctl", "--describe", "sql"}, 2,
       "--describe: the name of field 1 holds a control character, which no SQL name may: Co\x1b[2Jde\n"},
      {{"latin.ctl", "--describe", "json"}, 2, "--describe: the name of field 1 is not UTF-8, as JSON must be: caf\xe9\n"},
      // PostgreSQL and Python's sqlite3 refuse a statement that is not UTF-8.
      {{"latin.ctl", "--describe", "sql"}, 2,
       "--describe: the name of field 1 is not UTF-8, as SQL text must be: caf\xe9\n"},
      {{"job.ctl", "--describe", "sql", "--table", "caf\xe9"}, 2,
       "--describe sql: the table's name is not UTF-8, as SQL text must be; name it with --table.\n"},
      {{"none.ctl", "--describe", "sql"}, 2, "--describe sql: the layout has no fields, and a table needs a column.\n"},
      {{"--copybook", "missing.cpy", "--describe", "sql"}, 2,
       " Failed to open COPYBOOK FILE missing.cpy\nUnable to open file : No such file or directory\n"},
  };
  for (auto &c : cases) {
    Ran r = Quarnel(c.args);
    EXPECT_RAN(r, c.status, "", c.err + CLOSING);
    EXPECT_FALSE(s.exists("out.txt"));
  }
  // A name SQL refuses is one JSON carries, escaped: C0 and C1 controls
  // and DEL, never a character that merely shares their bytes.
  Ran r = Quarnel({"esc.ctl", "--describe", "json"});
  EXPECT_RAN(r, 0, "{\"fields\": [\n  {\"name\": \"Co\\u001b[2Jde\", \"type\": \"string\", \"constraints\": {\"maxLength\": 4}}\n]}\n", "");
  s.write("c1.ctl", "in.txt\nout.txt\n1,4,\xc4\x80\xc2\x9b[2J\x7f\n");
  r = Quarnel({"c1.ctl", "--describe", "json"});
  EXPECT_RAN(r, 0, "{\"fields\": [\n  {\"name\": \"\xc4\x80\\u009b[2J\\u007f\", \"type\": \"string\", \"constraints\": {\"maxLength\": 4}}\n]}\n", "");
  r = Quarnel({"c1.ctl", "--describe", "sql"});
  EXPECT_RAN(r, 2, "", "--describe: the name of field 1 holds a control character, which no SQL name may: \xc4\x80\xc2\x9b[2J\x7f\n" + CLOSING);
  r = Quarnel({"none.ctl", "--describe", "json"});
  EXPECT_RAN(r, 0, "{\"fields\": []}\n", "");
  r = Sh("$Q job.ctl --describe sql > /dev/full");
  EXPECT_RAN(r, 1, "", " Failed to write OUTPUT FILE -\nUnable to write file : No space left on device\n" + CLOSING);
}

// Leading zeros kept, a zoned number is text of its characters: a NUMERIC
// column would drop them; packed numbers stay numbers.
TEST_F(Describe, KeptZerosAreText) {
  s.write("z.cpy",
          "       01 R.\n"
          "           05 ZIP PIC 9(5).\n"
          "           05 AMT PIC S9(5)V99.\n"
          "           05 P PIC S9(3) COMP-3.\n");
  Ran r = Quarnel({"--copybook", "z.cpy", "--describe", "sql", "--keep-zeros", "--names", "sql"});
  EXPECT_RAN(r, 0, "CREATE TABLE z (\n  zip VARCHAR(5),\n  amt VARCHAR(9),\n  p NUMERIC(3)\n);\n", "");
  r = Quarnel({"--copybook", "z.cpy", "--describe", "sql", "--names", "sql"});
  EXPECT_RAN(r, 0, "CREATE TABLE z (\n  zip NUMERIC(5),\n  amt NUMERIC(7,2),\n  p NUMERIC(3)\n);\n", "");
}

}  // namespace
