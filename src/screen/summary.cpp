#include <string>

#include "screen/screen.h"
#include "platform/console.h"
#include "quarnel/quarnel.h"

namespace screen {

namespace {

// Past this many, the fields with bad values are counted, not named: the
// line stays one line for a copybook of thousands of fields.
constexpr int kBadFieldsNamed = 5;

// Under --quiet, bad values let through are the one thing a run that
// succeeds tells: how many, and in which fields, in one line on standard
// error, for a log to keep apart from the records.
void QuietBadValues(const unsigned long long *count, const char *one, const char *many) {
  unsigned long long total = 0;
  int fields = 0;
  std::string line;
  for (int field = 0; field < qrn::TABLE_REC; ++field) {
    if (!count[field]) continue;
    total += count[field];
    if (++fields > kBadFieldsNamed) continue;
    line += fields > 1 ? ", " : ": ";
    line += qrn::FieldKey(field) + " " + std::to_string(count[field]);
  }
  if (!total) return;
  if (fields > kBadFieldsNamed) {
    int more = fields - kBadFieldsNamed;
    line += " and " + std::to_string(more) + (more == 1 ? " more field" : " more fields");
  }
  plat::ConErrPrintf("%llu %s let through%.*s\n", total, total == 1 ? one : many, qrn::Len(line), line.data());
}

// Text of the JSON form that was no UTF-8: the values, each written with
// U+FFFD for every bad piece.
void ReplacedValues(bool &first) {
  for (int field = 0; field < qrn::TABLE_REC; ++field) {
    if (!qrn::REPLACED_COUNT[field]) continue;
    if (first && qrn::SHOW_STAT) plat::ConPuts("\n");
    first = false;
    const std::string name = qrn::FieldKey(field);
    plat::ConPrintf("Field %.*s: %llu value%s not UTF-8, written with U+FFFD\n", qrn::Len(name), name.data(),
                    qrn::REPLACED_COUNT[field], qrn::REPLACED_COUNT[field] == 1 ? "" : "s");
  }
}

// A count as a reader takes it in at a glance: 1,234,567.
std::string Grouped(unsigned long long n) {
  std::string digits = std::to_string(n), text;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) text += ',';
    text += digits[i];
  }
  return text;
}

// The records --segment left out: none is lost without a word.
void OtherSegments(bool &first) {
  const unsigned long long n = qrn::OTHER_SEGMENTS;
  if (!n) return;
  if (first && qrn::SHOW_STAT) plat::ConPuts("\n");
  first = false;
  const std::string count = Grouped(n);
  plat::ConPrintf("%.*s record%s of other segments\n", qrn::Len(count), count.data(), n == 1 ? "" : "s");
}

}  // namespace

void TypedSummary() {
  if (qrn::QUIET) {
    QuietBadValues(qrn::BAD_COUNT, "bad value", "bad values");
    QuietBadValues(qrn::REPLACED_COUNT, "value not UTF-8", "values not UTF-8");
    return;
  }
  bool first = true;
  for (int field = 0; field < qrn::TABLE_REC; ++field) {
    if (!qrn::EMPTY_COUNT[field] && !qrn::BAD_COUNT[field]) continue;
    // Under the progress frame the cursor stands inside its last row.
    if (first && qrn::SHOW_STAT) plat::ConPuts("\n");
    first = false;
    const std::string &name = qrn::FIELD_NAME[field];
    plat::ConPrintf("Field %.*s: %llu empty, %llu bad\n", qrn::Len(name), name.data(), qrn::EMPTY_COUNT[field],
                    qrn::BAD_COUNT[field]);
  }
  ReplacedValues(first);
  OtherSegments(first);
}

}  // namespace screen
