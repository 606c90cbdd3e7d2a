// Copybooks from arbitrary bytes: the parser never fails unsafely, and what
// it accepts is a layout that can be: fields in order inside the record,
// each number as long as its usage and picture make it (an edited one a
// character a digit at least, a float 4 or 8 bytes), and the numbers'
// decoders safe on any bytes of that length.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <unordered_set>
#include <vector>


#include "decode/numbers.h"
#include "extract/occurs.h"
#include "layout/copybook.h"
#include "layout/names.h"

namespace {

void Check(bool ok) {
  if (!ok) abort();
}

long long NumberBytes(const decode::NumFormat &n) {
  switch (n.kind) {
    case decode::NumKind::kPacked:
      return n.digits / 2 + 1;
    case decode::NumKind::kBinary:
      return n.digits <= 4 ? 2 : n.digits <= 9 ? 4 : 8;
    case decode::NumKind::kFloat:
      return -1;  // COMP-1 or COMP-2: no picture
    default:
      return n.digits + (n.sign == decode::SignAt::kLeadingSeparate || n.sign == decode::SignAt::kTrailingSeparate ? 1 : 0);
  }
}

std::string Upper(std::string s) {
  for (char &c : s)
    if (c >= 'a' && c <= 'z') c = (char)(c - 32);
  return s;
}

// No two names alike, letter case ignored, and none empty.
void CheckUnique(const std::vector<std::string> &names) {
  std::unordered_set<std::string> seen;
  for (const std::string &n : names) Check(!n.empty() && seen.insert(Upper(n)).second);
}

// Every field offered, as the header would write them all, in each form.
void CheckWritten(const std::vector<qrn::CopyField> &rows) {
  for (bool sql : {false, true}) {
    layout::Offer offer;
    for (const qrn::CopyField &row : rows) offer.fields.push_back({qrn::FieldEntry{row.offset, row.length}, {}, row.name});
    offer.table = offer.fields.size();
    std::vector<std::string> names;
    for (const layout::Field &f : layout::Choose(std::move(offer), nullptr, sql).fields) names.push_back(f.name);
    CheckUnique(names);
  }
}

// The table's names, unique, and the same when the alternatives and the
// groups are named beside them; the groups' names unique among them.
void CheckNames(const qrn::Copybook &book) {
  std::vector<qrn::CopyField> table = book.fields;
  size_t n = 0;
  layout::CopyNames(book, &table, &n, nullptr);
  Check(n == table.size());
  CheckWritten(table);
  std::vector<qrn::CopyField> every;
  if (!qrn::EveryField(book, 4096, &every)) return;
  std::vector<layout::Group> groups;
  layout::CopyNames(book, &every, &n, &groups);
  Check(n == table.size() && every.size() >= n);
  for (size_t i = 0; i < n; ++i) Check(every[i].name == table[i].name && every[i].offset == table[i].offset);
  CheckWritten(every);
  std::vector<std::string> names;
  for (const layout::Group &g : groups) {
    names.push_back(g.name);
    Check(!g.fields.empty());
    for (size_t f : g.fields) Check(f < every.size());
  }
  CheckUnique(names);
}

// The places a record's counts give its fields, on record bytes taken
// from the input: under max each field where the copybook puts it; under
// shift no field later or earlier than it can be, the fields there in
// order, none overlapping another, a count that its table took standing
// in the record whole.
void CheckPlaces(const qrn::Copybook &book, const uint8_t *data, size_t size) {
  static unsigned long long stamp;
  qrn::Occurs occurs = book.occurs;
  occurs.stamp = ++stamp;
  std::vector<qrn::FieldEntry> table;
  std::vector<qrn::FieldType> types;
  for (const qrn::CopyField &f : book.fields) {
    table.push_back({f.offset, f.length});
    types.push_back({f.number, f.num});
  }
  const size_t len = book.length > 4096 ? 4096 : (size_t)book.length;
  std::vector<unsigned char> rec(len + 1);
  for (size_t i = 0; i < len; ++i) rec[i] = data[i % size];
  for (bool shift : {false, true}) {
    extract::Plan plan{};
    plan.rows = (int)table.size();
    plan.table = table.data();
    plan.types = types.data();
    plan.occurs = &occurs;
    plan.shift = shift;
    const size_t have = shift ? len - (size_t)data[0] % (len + 1) : len;
    const qrn::RecordPlaces *placed = extract::PlaceFields(plan, rec.data(), have);
    Check(placed != nullptr);
    long long end = 0;
    for (int f = 0; f < plan.rows; ++f) {
      const qrn::FieldEntry &e = placed->table[f];
      if (placed->presence[f] == qrn::Presence::kMissing) continue;
      if (!shift) Check(e.START_OFFSET == table[f].START_OFFSET);
      Check(e.FIELD_LENGTH == table[f].FIELD_LENGTH && e.START_OFFSET >= end && e.START_OFFSET <= table[f].START_OFFSET);
      if (placed->presence[f] == qrn::Presence::kBadCount) Check(types[f].number && e.START_OFFSET + e.FIELD_LENGTH <= (long long)have);
      end = e.START_OFFSET + e.FIELD_LENGTH;
    }
    // What a record leaves behind changes nothing of the next: another
    // record placed after it, and placed in room made afresh, alike.
    std::vector<unsigned char> next(rec.size());
    for (size_t i = 0; i < len; ++i) next[i] = data[(i * 7 + 3) % size];
    placed = extract::PlaceFields(plan, next.data(), have);
    Check(placed != nullptr);
    const std::vector<qrn::Presence> after(placed->presence, placed->presence + plan.rows);
    std::vector<long long> starts;
    for (int f = 0; f < plan.rows; ++f) starts.push_back(placed->table[f].START_OFFSET);
    occurs.stamp = ++stamp;
    placed = extract::PlaceFields(plan, next.data(), have);
    Check(placed != nullptr);
    for (int f = 0; f < plan.rows; ++f)
      Check(placed->presence[f] == after[(size_t)f] &&
            (after[(size_t)f] == qrn::Presence::kMissing || placed->table[f].START_OFFSET == starts[(size_t)f]));
    extract::LeaveFields();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  // The first byte chooses whether every line is put past the card's first
  // seven columns, so that the mutations reach the entries more often,
  // whether the lines are read from column 1 instead, and the limit of
  // fields.
  const bool indent = data[0] & 1;
  const qrn::CopyFormat format = data[0] & 2 ? qrn::CopyFormat::kFree : qrn::CopyFormat::kFixed;
  const size_t max_fields = 1 + (data[0] >> 2) * 16;
  std::string text;
  if (indent) text = "       ";
  for (size_t i = 1; i < size; ++i) {
    text += (char)data[i];
    if (indent && data[i] == '\n') text += "       ";
  }
  qrn::Copybook book;
  qrn::CopyError err;
  if (!qrn::ParseCopybook(text.data(), text.size(), format, max_fields, &book, &err)) {
    Check(err.line >= 1 && !err.why.empty());
    return 0;
  }
  Check(!book.fields.empty() && book.fields.size() <= max_fields);
  Check(book.length > 0 && book.length <= qrn::kMaxCopyRecord);
  long long end = 0;
  std::string bytes(64, '\0');
  for (const qrn::CopyField &f : book.fields) {
    Check(!f.name.empty() && f.length > 0 && f.offset >= end && f.offset + f.length <= book.length);
    end = f.offset + f.length;
    if (!f.number) continue;
    if (f.num.kind == decode::NumKind::kFloat)
      Check(f.length == 4 || f.length == 8);
    else if (f.num.kind == decode::NumKind::kEdited)  // a character a digit at least
      Check(f.length >= f.num.digits && f.num.digits >= 1 && f.num.digits <= 31 && f.num.scale >= 0 &&
            f.num.scale <= f.num.digits && f.num.sign == decode::SignAt::kNone);
    else
      Check(f.length == NumberBytes(f.num) && f.num.digits >= 1 && f.length <= 32);
    char out[decode::kNumberRoom];
    size_t len = 0;
    if (f.length > 4096) continue;  // an edited picture of many insertions: the first are enough
    if (bytes.size() < (size_t)f.length) bytes.resize((size_t)f.length);
    for (size_t i = 0; i < (size_t)f.length; ++i) bytes[i] = (char)data[(i + (size_t)f.offset) % size];
    if (decode::DecodeNumber(f.num, (const unsigned char *)bytes.data(), (size_t)f.length, out, &len) == decode::NumResult::kOk)
      Check(len > 0 && len <= decode::kNumberRoom);
  }
  CheckNames(book);
  if (!book.occurs.nodes.empty()) CheckPlaces(book, data, size);
  return 0;
}
