/*
 * Turns the layout held in the qrn globals into a description of its output columns, either a
 * CREATE TABLE statement or a JSON object. DescribeColumns picks the writer, and both writers walk
 * the fields in table order: NameOf gives the name, ColumnOf reduces the field's table entry and
 * number format to a Column, and SqlType or JsonType spells that Column out. The globals must
 * therefore be filled before the call. A writer that cannot go on returns false with the reason in
 * the Refusal, and the text may by then hold the columns before the refused one.
 */
#include "extract/describe.h"

#include <algorithm>
#include <string_view>

#include "extract/plan.h"

namespace extract {

namespace {

// PostgreSQL's words that no column may be named without quotes, DuckDB's
// few more, and SQLite's; a plain name among them is quoted.
constexpr std::string_view kKeywords[] = {
    "add", "all", "alter", "analyse", "analyze", "and", "anti", "any", "array", "as", "asc", "asof",
    "asymmetric", "at", "authorization", "autoincrement", "between", "binary", "both", "by", "case", "cast", "check",
    "collate", "collation", "column", "commit", "concurrently", "constraint", "create", "cross",
    "current_catalog", "current_date", "current_role", "current_schema", "current_time", "current_timestamp",
    "current_user", "default", "deferrable", "delete", "desc", "describe", "distinct", "do", "drop", "else",
    "end", "escape", "except", "exists", "false", "fetch", "for", "foreign", "freeze", "from", "full", "glob",
    "grant", "group", "having", "if", "ilike", "in", "index", "initially", "inner", "insert", "intersect", "into",
    "is", "isnull", "join", "lambda", "lateral", "leading", "left", "like", "limit", "localtime",
    "localtimestamp", "natural", "not", "nothing", "notnull", "null", "offset", "on", "only", "or", "order",
    "outer", "overlaps", "pivot", "pivot_longer", "pivot_wider", "placing", "positional", "primary",
    "qualify", "references", "returning", "right", "select", "semi", "session_user", "set", "show",
    "similar", "some", "summarize", "symmetric", "system_user", "table", "tablesample", "then", "to",
    "trailing", "transaction", "true", "union", "unique", "unpack", "unpivot", "update", "user", "using", "values",
    "variadic", "verbose", "when", "where", "window", "with",
};

// A capital makes a name not plain: PostgreSQL folds unquoted names to lower case, so Amount would
// come back as amount unless quoted. A leading digit needs quotes too.
bool PlainName(const std::string &name) {
  if (name.empty() || (name[0] >= '0' && name[0] <= '9')) return false;
  for (char c : name)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
  // An exact match is enough, as the loop has let through no capitals and the words are in lower
  // case.
  return std::find(std::begin(kKeywords), std::end(kKeywords), name) == std::end(kKeywords);
}

// A C1 control in UTF-8: a terminal may take it for the start of a sequence.
bool IsC1(const unsigned char *p, const unsigned char *end) {
  // C2 80 to C2 9F encode U+0080 to U+009F. The length is tested before p[1], so a C2 that ends
  // the string reads nothing past it.
  return p[0] == 0xC2 && end - p > 1 && p[1] >= 0x80 && p[1] <= 0x9F;
}

bool HasControl(const std::string &s) {
  const unsigned char *p = (const unsigned char *)s.data(), *end = p + s.size();
  // Going byte by byte is sound in UTF-8: C2 is a lead byte there and cannot turn up inside
  // another character.
  for (; p < end; ++p)
    if (*p < 0x20 || *p == 0x7F || IsC1(p, end)) return true;
  return false;
}

// Well-formed UTF-8: no overlong form, no surrogate, nothing past U+10FFFF.
bool IsUtf8(const std::string &s) {
  const unsigned char *p = (const unsigned char *)s.data(), *end = p + s.size();
  while (p < end) {
    unsigned c = *p++;
    if (c < 0x80) continue;
    // How many bytes must follow the lead byte. A stray continuation byte, C0, C1 and F5 upwards
    // get -1 and are refused.
    int more = c >= 0xC2 && c <= 0xDF ? 1 : c >= 0xE0 && c <= 0xEF ? 2 : c >= 0xF0 && c <= 0xF4 ? 3 : -1;
    if (more < 0 || end - p < more) return false;
    // The second byte's range depends on the first. ED A0 80 would be the surrogate U+D800 and
    // fails because A0 is above 9F; E0 80 80 is overlong and fails because 80 is below A0.
    unsigned lo = c == 0xE0 ? 0xA0 : c == 0xF0 ? 0x90 : 0x80;
    unsigned hi = c == 0xED ? 0x9F : c == 0xF4 ? 0x8F : 0xBF;
    if (p[0] < lo || p[0] > hi) return false;
    // Starts at 1, the byte at 0 having passed the narrower range above.
    for (int i = 1; i < more; ++i)
      if ((p[i] & 0xC0) != 0x80) return false;
    p += more;
  }
  return true;
}

// Controls escaped, C1 ones too, so that none reaches a terminal.
std::string JsonString(const std::string &s) {
  static const char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  const unsigned char *p = (const unsigned char *)s.data(), *end = p + s.size();
  for (; p < end; ++p) {
    const bool c1 = IsC1(p, end);
    if (c1) ++p;
    const unsigned c = *p;
    if (c == '"' || c == '\\') {
      out += '\\';
      out += (char)c;
    } else if (c < 0x20 || c == 0x7F || c1) {
      out += "\\u00";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      // Other bytes go out as they are, so the string must already have passed IsUtf8 for the JSON
      // to be valid; Json tests each string first.
      out += (char)c;
    }
  }
  return out + "\"";
}

// PostgreSQL's VARCHAR goes no further; TEXT, which all three take, does.
constexpr long long kLongestVarchar = 10485760;

std::string SqlType(const Column &c) {
  switch (c.kind) {
    case ColumnKind::kText:
      return c.length > kLongestVarchar ? "TEXT" : "VARCHAR(" + std::to_string(c.length) + ")";
    case ColumnKind::kDecimal:
      // A scale of 0 is left out: precision 7 gives NUMERIC(7), and with scale 2 NUMERIC(7,2).
      return "NUMERIC(" + std::to_string(c.precision) + (c.scale ? "," + std::to_string(c.scale) : "") + ")";
    case ColumnKind::kSmallint:
      return "SMALLINT";
    case ColumnKind::kInteger:
      return "INTEGER";
    case ColumnKind::kBigint:
      return "BIGINT";
    case ColumnKind::kReal:
      return "REAL";
    case ColumnKind::kDouble:
      return "DOUBLE PRECISION";
  }
  return "";
}

// Frictionless's types, with the precision and scale of a decimal, the
// range of a binary integer and the most characters of a text.
std::string JsonType(const Column &c) {
  // Gives members without braces, since Json puts them behind the name inside the field's own
  // object.
  switch (c.kind) {
    case ColumnKind::kText:
      return "\"type\": \"string\", \"constraints\": {\"maxLength\": " + std::to_string(c.length) + "}";
    case ColumnKind::kDecimal:
      return std::string("\"type\": \"") + (c.scale > 0 ? "number" : "integer") +
             "\", \"precision\": " + std::to_string(c.precision) + ", \"scale\": " + std::to_string(c.scale);
    case ColumnKind::kSmallint:
    case ColumnKind::kInteger:
    case ColumnKind::kBigint:
      return "\"type\": \"integer\", \"constraints\": {\"minimum\": " + std::to_string(c.least) +
             ", \"maximum\": " + std::to_string(c.most) + "}";
    case ColumnKind::kReal:
    case ColumnKind::kDouble:
      return "\"type\": \"number\"";
  }
  return "";
}

// Digits d with scale s (negative for P on the right, beyond d for P on
// the left): the precision that holds every value, and the places after
// the point.
Column Decimal(int digits, int scale) {
  // Five digits with scale 2 give precision 5, scale 2. With scale -3 the largest value is
  // 99999000, so precision 8, scale 0. Two digits with scale 4 reach .0099: the part before the
  // point is held at 0, not -2, and precision and scale are both 4.
  Column c{};
  c.kind = ColumnKind::kDecimal;
  c.scale = scale > 0 ? scale : 0;
  c.precision = std::max(digits - scale, 0) + c.scale;
  return c;
}

// A binary field holds the whole range of its bytes: an unsigned one
// takes the next wider type, 8 bytes a decimal of 20 digits.
Column Binary(long long bytes, bool is_signed, int scale) {
  struct Range {
    long long bytes;
    int digits, unsigned_digits;
    long long least;
    unsigned long long most, unsigned_most;
    ColumnKind kind, unsigned_kind;
  };
  // The lowest values are written as a subtraction because 9223372036854775808 does not fit a long
  // long before the minus is applied.
  static const Range kRanges[] = {
      {2, 5, 5, -32768, 32767, 65535, ColumnKind::kSmallint, ColumnKind::kInteger},
      {4, 10, 10, -2147483647 - 1, 2147483647, 4294967295, ColumnKind::kInteger, ColumnKind::kBigint},
      {8, 19, 20, -9223372036854775807 - 1, 9223372036854775807, ~0ULL, ColumnKind::kBigint, ColumnKind::kDecimal},
  };
  // Widths between the rows round up: 3 bytes use the row for 4.
  const Range &r = bytes <= 2 ? kRanges[0] : bytes <= 4 ? kRanges[1] : kRanges[2];
  const ColumnKind kind = is_signed ? r.kind : r.unsigned_kind;
  // An integer column cannot hold places after the point, so a scaled field goes by digits: 4
  // signed bytes with scale 2 become precision 10, scale 2.
  if (scale != 0 || kind == ColumnKind::kDecimal) return Decimal(is_signed ? r.digits : r.unsigned_digits, scale);
  if (is_signed) return Column{kind, 0, 0, 0, r.least, r.most};
  return Column{kind, 0, 0, 0, 0, r.unsigned_most};
}

std::string NameOf(int field) {
  return qrn::FIELD_NAME[field].empty() ? UnnamedField(field) : qrn::FIELD_NAME[field];
}

// The table's name is checked before any text is written. Those refusals set the reason alone,
// while one about a column also carries its field number.
bool Sql(const std::string &table, std::string *text, Refusal *refusal) {
  if (qrn::TABLE_REC == 0) {
    refusal->why = "--describe sql: the layout has no fields, and a table needs a column";
    return false;
  }
  if (table.empty() || HasControl(table)) {
    refusal->why = "--describe sql: the table's name is empty or holds a control character; name it with --table";
    return false;
  }
  if (!IsUtf8(table)) {
    refusal->why = "--describe sql: the table's name is not UTF-8, as SQL text must be; name it with --table";
    return false;
  }
  *text = "CREATE TABLE " + SqlName(table) + " (\n";
  for (int field = 0; field < qrn::TABLE_REC; ++field) {
    const std::string name = NameOf(field);
    if (HasControl(name)) {
      *refusal = Refusal{field, "holds a control character, which no SQL name may"};
      return false;
    }
    if (!IsUtf8(name)) {
      *refusal = Refusal{field, "is not UTF-8, as SQL text must be"};
      return false;
    }
    *text += "  " + SqlName(name) + " " + SqlType(ColumnOf(qrn::TABLE[field], qrn::FIELD_TYPE[field]));
    *text += field + 1 < qrn::TABLE_REC ? ",\n" : "\n";
  }
  *text += ");\n";
  return true;
}

// Unlike Sql, this takes a layout without fields, giving an empty list, and names with control
// characters, which JsonString escapes.
bool Json(std::string *text, Refusal *refusal) {
  *text = "{\"fields\": [";
  for (int field = 0; field < qrn::TABLE_REC; ++field) {
    const std::string name = NameOf(field);
    if (!IsUtf8(name)) {
      *refusal = Refusal{field, "is not UTF-8, as JSON must be"};
      return false;
    }
    *text += field ? ",\n  " : "\n  ";
    *text += "{\"name\": " + JsonString(name) + ", " + JsonType(ColumnOf(qrn::TABLE[field], qrn::FIELD_TYPE[field])) + "}";
  }
  *text += qrn::TABLE_REC ? "\n]" : "]";
  if (qrn::NULL_GIVEN && !IsUtf8(qrn::NULL_TEXT)) {
    refusal->why = "--describe json: the text of --null is not UTF-8, as JSON must be";
    return false;
  }
  if (qrn::NULL_GIVEN) *text += ", \"missingValues\": [" + JsonString(qrn::NULL_TEXT) + "]";
  *text += "}\n";
  return true;
}

}  // namespace

Column ColumnOf(const qrn::FieldEntry &at, const qrn::FieldType &type) {
  if (!type.number) {
    // A start of 0 loses the first byte of the length, as a record does.
    long long length = at.FIELD_LENGTH + (at.START_OFFSET < 0 ? at.START_OFFSET : 0);
    // At least 1, because PostgreSQL refuses VARCHAR(0). A length of 10 with an offset of -1 gives
    // 9.
    return Column{ColumnKind::kText, std::max(length, 1LL), 0, 0, 0, 0};
  }
  const decode::NumFormat &num = type.num;
  // Its leading zeros kept (--keep-zeros), a number is text: a NUMERIC
  // column would drop them.
  if (num.keep_zeros) {
    // Room for the sign and the point beside the digits: 7 signed digits with scale 2 take up to 9
    // characters.
    const long long chars = num.digits + (num.is_signed ? 1 : 0) + (num.scale > 0 ? 1 : 0);
    return Column{ColumnKind::kText, std::max(chars, 1LL), 0, 0, 0, 0};
  }
  // Every kind of number has its case: a float of 4 bytes is kReal, of 8
  // kDouble.
  switch (num.kind) {
    case decode::NumKind::kZoned:
    case decode::NumKind::kPacked:
    case decode::NumKind::kEdited:
      return Decimal(num.digits, num.scale);
    case decode::NumKind::kBinary:
      return Binary(at.FIELD_LENGTH, num.is_signed, num.scale);
    case decode::NumKind::kFloat:
      return Column{at.FIELD_LENGTH == 4 ? ColumnKind::kReal : ColumnKind::kDouble, 0, 0, 0, 0, 0};
  }
  return Decimal(num.digits, num.scale);
}

bool DescribeColumns(qrn::Description form, const std::string &table, std::string *text, Refusal *refusal) {
  if (form == qrn::Description::kSql) return Sql(table, text, refusal);
  return Json(text, refusal);
}

// Drops the directories and the last extension: data/cust.master.dat gives cust.master. A name
// whose one dot comes first, such as .dat, stays whole, and a path ending in a slash gives an
// empty name, which Sql refuses.
std::string FileTable(const std::string &path) {
  std::string base = path.substr(path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/') + 1);
  const size_t dot = base.find_last_of('.');
  return dot == std::string::npos || dot == 0 ? base : base.substr(0, dot);
}

// Inside the quotes a quote is doubled, so a"b becomes "a""b" and cannot end the name early.
std::string SqlName(const std::string &name) {
  if (PlainName(name)) return name;
  std::string quoted = "\"";
  for (char c : name) {
    quoted += c;
    if (c == '"') quoted += '"';
  }
  return quoted + "\"";
}

}  // namespace extract
