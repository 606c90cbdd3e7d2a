#include "extract/chars.h"

#include <algorithm>
#include <cstdlib>

#include "decode/utf8.h"
#include "platform/calls.h"

namespace extract {

namespace {

// Two ends a field, for the largest table: no memory to ask for.
CharCut cuts[2 * qrn::kTableRows];
CharMap map;

// A thread's rows, freed with the thread.
struct Rows {
  qrn::FieldEntry *rows = nullptr;
  int room = 0;
  ~Rows() { free(rows); }
};
thread_local Rows own;

}  // namespace

const CharMap *MakeCharMap(const qrn::FieldEntry *table, int rows) {
  size_t n = 0;
  for (int f = 0; f < rows; ++f) {
    const qrn::FieldEntry &e = table[f];
    if (e.FIELD_LENGTH <= 0) continue;
    // A start of 0 begins in front of the record: its first character.
    cuts[n++] = {e.START_OFFSET < 0 ? 0 : e.START_OFFSET, f, false};
    cuts[n++] = {e.START_OFFSET + e.FIELD_LENGTH, f, true};
  }
  std::sort(cuts, cuts + n, [](const CharCut &a, const CharCut &b) { return a.at < b.at; });
  map = {cuts, n, n ? (size_t)cuts[n - 1].at : 0};
  return &map;
}

namespace {

// Characters are looked for a MiB of them at a time, so that an interrupt
// need not wait for a field that begins hundreds of megabytes in.
constexpr unsigned long long kCharStep = 1 << 20;

size_t ByteOf(decode::CharPlace &at, const unsigned char *rec, size_t len, unsigned long long k, bool &cut) {
  while (k - at.chars > kCharStep && at.byte < len) {
    if ((cut = plat::ProcInterrupted())) return len;
    decode::ByteOfChar(at, rec, len, at.chars + kCharStep);
  }
  return decode::ByteOfChar(at, rec, len, k);
}

}  // namespace

bool MapChars(const CharMap &map, const qrn::FieldEntry *table, int rows, const unsigned char *rec, size_t len,
              size_t ascii, qrn::FieldEntry *bytes) {
  decode::CharPlace at{ascii, ascii};
  bool cut = false;
  for (size_t i = 0; i < map.n && !cut; ++i) {
    const CharCut &c = map.cuts[i];
    const size_t byte = (size_t)c.at <= ascii ? (size_t)c.at : ByteOf(at, rec, len, (size_t)c.at, cut);
    // The end stands in the length until the start is known.
    if (c.end)
      bytes[c.field].FIELD_LENGTH = (long long)byte;
    else
      bytes[c.field].START_OFFSET = (long long)byte;
  }
  for (int f = 0; f < rows; ++f) {
    if (table[f].FIELD_LENGTH <= 0)
      bytes[f] = {0, 0};
    else
      bytes[f].FIELD_LENGTH -= bytes[f].START_OFFSET;
  }
  return !cut;
}

qrn::FieldEntry *CharRows(int rows) {
  if (own.room >= rows && own.rows) return own.rows;
  const int room = rows > 0 ? rows : 1;
  auto *grown = (qrn::FieldEntry *)realloc(own.rows, (size_t)room * sizeof(qrn::FieldEntry));
  if (!grown) return nullptr;
  own.rows = grown;
  own.room = room;
  return grown;
}

}  // namespace extract
