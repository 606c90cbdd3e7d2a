/*
 * Reads a comma-separated table, a header and then one field per row, into names, offsets and
 * lengths. ParseSchema drives a single Reader through the text: NextRow splits off a row's cells,
 * the header fixes where the three needed columns stand, and each later row becomes a SchemaField
 * once its numbers pass CellValue. The Reader carries the position and line count from one call to
 * the next. The first problem stops the parse with a line and a reason, and the fields read before
 * it stay in the vector.
 */
#include "layout/schema.h"

#include <string_view>

#include "decode/digits.h"

namespace qrn {

namespace {

constexpr long long kMaxNumber = 2147483647;

struct Reader {
  const char *p, *end;
  long long line;  // of the byte at p, from 1
};

enum class Row { kRow, kEnd, kBad };

bool AtCellEnd(const Reader &r) { return r.p == r.end || *r.p == ',' || *r.p == '\r' || *r.p == '\n'; }

// A quoted cell, the opening quote taken; a quote is written twice inside.
bool QuotedCell(Reader *r, std::string *cell, std::string *why) {
  for (;;) {
    if (r->p == r->end) {
      *why = "a quote is not closed";
      return false;
    }
    char c = *r->p++;
    if (c == '"') {
      // A doubled quote adds one quote to the cell, so "a""b" yields a"b; with anything else
      // behind it, the quote closes the cell.
      if (r->p == r->end || *r->p != '"') break;
      ++r->p;
    } else if (c == '\n') {
      ++r->line;
    }
    cell->push_back(c);
  }
  if (AtCellEnd(*r)) return true;
  *why = "text follows a closing quote";
  return false;
}

bool PlainCell(Reader *r, std::string *cell, std::string *why) {
  const char *from = r->p;
  while (!AtCellEnd(*r)) {
    if (*r->p == '"') {
      *why = "a quote stands inside a cell that is not quoted";
      return false;
    }
    ++r->p;
  }
  cell->assign(from, (size_t)(r->p - from));
  return true;
}

// The next row's cells; CR LF, LF or CR ends it.
Row NextRow(Reader *r, std::vector<std::string> *cells, std::string *why) {
  // Text that ends in a line break yields no extra empty row.
  if (r->p == r->end) return Row::kEnd;
  cells->clear();
  for (;;) {
    std::string cell;
    bool quoted = r->p < r->end && *r->p == '"';
    if (quoted) ++r->p;
    if (!(quoted ? QuotedCell(r, &cell, why) : PlainCell(r, &cell, why))) return Row::kBad;
    cells->push_back(std::move(cell));
    if (r->p == r->end) return Row::kRow;
    char c = *r->p++;
    // A comma always leads to another cell, even at the end of the text: "a," gives two, the
    // second empty.
    if (c == ',') continue;
    if (c == '\r' && r->p < r->end && *r->p == '\n') ++r->p;
    ++r->line;
    return Row::kRow;
  }
}

// The word must be given in lower case, since only the cell's letters are folded; blanks around
// the cell's text prevent a match.
bool SameWord(const std::string &cell, std::string_view word) {
  if (cell.size() != word.size()) return false;
  for (size_t i = 0; i < cell.size(); ++i) {
    char c = cell[i];
    if (c >= 'A' && c <= 'Z') c = (char)(c + 32);
    if (c != word[i]) return false;
  }
  return true;
}

// A whole number of decimal digits, blanks around it allowed; -1 when the
// cell is no such number, -2 past kMaxNumber.
long long CellValue(const std::string &cell) {
  size_t i = 0, n = cell.size();
  while (i < n && (cell[i] == ' ' || cell[i] == '\t')) ++i;
  while (n > i && (cell[n - 1] == ' ' || cell[n - 1] == '\t')) --n;
  unsigned long long v;
  const char *stop;
  switch (decode::ParseDecimal(cell.data() + i, cell.data() + n, kMaxNumber, &v, &stop)) {
    case decode::Decimal::kPast:
      return -2;
    case decode::Decimal::kOk:
      // The digits must reach the end of the trimmed cell: 12x stops at the x and gives -1.
      if (stop == cell.data() + n) return (long long)v;
      return -1;
    case decode::Decimal::kNone:
      break;
  }
  return -1;
}

bool Fails(SchemaError *error, long long line, std::string why) {
  error->line = line;
  error->why = std::move(why);
  return false;
}

// Where the three columns stand in the header; the last of a name counts.
struct Columns {
  long long column = -1, start = -1, length = -1;
};

bool ReadNumber(const std::vector<std::string> &cells, long long at, const char *what, long long line, long long *v,
                SchemaError *error) {
  if (at >= (long long)cells.size()) return Fails(error, line, std::string("the row has no ") + what);
  *v = CellValue(cells[(size_t)at]);
  // Tested before the general negative check, which would otherwise report -2 as no whole number.
  if (*v == -2) return Fails(error, line, std::string("the ") + what + " is larger than 2147483647");
  if (*v < 0) return Fails(error, line, std::string("the ") + what + " is not a whole number");
  return true;
}

}  // namespace

bool ParseSchema(const char *text, size_t n, size_t max_fields, std::vector<SchemaField> *fields, SchemaError *error) {
  Reader r = {text, text + n, 1};
  if (n >= 3 && std::string_view(text, 3) == "\xEF\xBB\xBF") r.p += 3;  // a spreadsheet's byte-order mark
  fields->clear();
  std::vector<std::string> cells;
  std::string why;
  Columns at;
  bool header = false;
  int one_based = -1;  // decided by the first field
  for (;;) {
    // Taken before the row is read, because a quoted cell can span lines: errors name the line
    // where the row begins.
    long long line = r.line;
    Row got = NextRow(&r, &cells, &why);
    if (got == Row::kBad) return Fails(error, line, why);
    if (got == Row::kEnd) break;
    // An empty line comes back as one empty cell and is skipped, before the header as well as
    // after it.
    if (cells.size() == 1 && cells[0].empty()) continue;
    if (!header) {
      for (size_t i = 0; i < cells.size(); ++i) {
        if (SameWord(cells[i], "column")) at.column = (long long)i;
        if (SameWord(cells[i], "start")) at.start = (long long)i;
        if (SameWord(cells[i], "length")) at.length = (long long)i;
      }
      if (at.column < 0 || at.start < 0 || at.length < 0)
        return Fails(error, line, "the header row must name the columns column, start and length");
      header = true;
      continue;
    }
    SchemaField f;
    long long start, length;
    if (at.column >= (long long)cells.size()) return Fails(error, line, "the row has no column");
    if (!ReadNumber(cells, at.start, "start", line, &start, error)) return false;
    if (!ReadNumber(cells, at.length, "length", line, &length, error)) return false;
    // Only a first start of exactly 1 makes the file count from 1: starts 1 and 11 give offsets 0
    // and 10, while 0 and 10, or 5 and 10, are kept as they are.
    if (one_based < 0) one_based = start == 1;
    // A start of 0 would otherwise become offset -1.
    if (one_based && start == 0) return Fails(error, line, "the start is 0, but the first start, 1, counts from 1");
    if (fields->size() >= max_fields)
      return Fails(error, line, "more than " + std::to_string(max_fields) + " fields");
    f.name = cells[(size_t)at.column];
    f.offset = start - one_based;
    f.length = length;
    fields->push_back(std::move(f));
  }
  if (!header) return Fails(error, r.line, "the header row must name the columns column, start and length");
  return true;
}

}  // namespace qrn
