#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "quarnel/quarnel.h"

namespace qrn {

namespace {

// Room for need bytes in OUTPUT_REC, growing by half at a time like the line
// buffer.
bool Room(size_t need) {
  size_t room = OUTPUT_REC_ROOM;
  while (room < need) room += room / 2 + 1;
  unsigned char *moved = (unsigned char *)realloc(OUTPUT_REC, room);
  if (!moved) return false;
  OUTPUT_REC = moved;
  OUTPUT_REC_ROOM = room;
  return true;
}

// Fields are mostly short: fixed-size copies the compiler inlines beat a
// call to memcpy for each.
inline void Copy(unsigned char *d, const unsigned char *s, size_t n) {
  if (n > 16) {
    memcpy(d, s, n);
  } else if (n >= 8) {
    memcpy(d, s, 8);
    memcpy(d + n - 8, s + n - 8, 8);
  } else if (n >= 4) {
    memcpy(d, s, 4);
    memcpy(d + n - 4, s + n - 4, 4);
  } else {
    for (size_t i = 0; i < n; ++i) d[i] = s[i];
  }
}

// One record in out. Built in place (kInPlace), the room asked for holds the
// declared fields with kSlack to spare, and no field needs a look at the room
// left; otherwise out is OUTPUT_REC and grows as the fields come.
template <Form kForm, bool kInPlace>
inline size_t Build(unsigned char *out, const unsigned char *rec, size_t len) {
  // Locals, not the globals: every byte stored could alias a global and
  // would make the compiler load them all again.
  const int rows = TABLE_REC;
  const long long reclen = (long long)len;
  constexpr size_t lead = kForm == Form::kPlain ? 0 : 1;
  size_t room = OUTPUT_REC_ROOM;
  size_t n = 0;
  for (int field = 0; field < rows; ++field) {
    long long from = TABLE[field].START_OFFSET;
    long long to = from + TABLE[field].FIELD_LENGTH;
    if (from < 0) from = 0;
    if (to > reclen) to = reclen;
    size_t size = to > from ? (size_t)(to - from) : 0;
    if (!kInPlace && room - n < FieldRoom(kForm, size)) {
      if (!Room(n + FieldRoom(kForm, size))) return SIZE_MAX;
      out = OUTPUT_REC;
      room = OUTPUT_REC_ROOM;
    }
    unsigned char *d = out + n + lead;
    if (kInPlace && size <= kSlack && (size_t)from + kSlack <= len)
      memcpy(d, rec + from, kSlack);  // a short field well inside: one fixed copy
    else
      Copy(d, rec + from, size);
    if (kForm == Form::kQuoted) {
      out[n] = '"';
      n += size + 1;
      out[n] = '"';
      out[n + 1] = ',';
      n += 2;
    } else {
      n += size;
    }
  }
  if (kForm == Form::kQuoted && DROPLAST && n > 0) --n;
  return n;
}

template <bool kInPlace>
size_t BuildIn(unsigned char *out, const unsigned char *rec, size_t len) {
  switch (OutputForm()) {
    case Form::kQuoted:
      return Build<Form::kQuoted, kInPlace>(out, rec, len);
    default:
      return Build<Form::kPlain, kInPlace>(out, rec, len);
  }
}

}  // namespace

Form OutputForm() { return DELIMITED ? Form::kQuoted : Form::kPlain; }

size_t BuildOutput(const unsigned char *rec, size_t len) { return BuildIn<false>(OUTPUT_REC, rec, len); }

void WriteRecord() {
  // A record that surely fits the output file's buffer is built in place
  // there: one copy of every byte less.
  if (InPlaceRoom(OUTPUT_REC_SIZE) <= plat::kOutRoom) {
    unsigned char *out = plat::OutReserve(OUTPUT_FILE_PTR, (size_t)InPlaceRoom(OUTPUT_REC_SIZE));
    if (!out) WriteFailed();
    plat::OutEnd(OUTPUT_FILE_PTR, BuildIn<true>(out, INPUT_REC, INPUT_REC_LEN));
    return;
  }
  size_t n = BuildOutput(INPUT_REC, INPUT_REC_LEN);
  if (n == SIZE_MAX) FailNoMemory("OUTPUT Rec");
  if (!plat::OutLine(OUTPUT_FILE_PTR, OUTPUT_REC, n)) WriteFailed();
}

}  // namespace qrn
