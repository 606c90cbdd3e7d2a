#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "quarnel/quarnel.h"

namespace {

// A field copy may write this many bytes, whatever its length.
const size_t SLACK = 16;

// Room for need bytes, growing by half at a time like the line buffer.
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

// One record. checked: the buffer may be too small for the declared fields
// and grows as they come; otherwise the declared size fits, with SLACK bytes
// to spare, and no field needs a look at the room left.
inline size_t Build(unsigned char *out, const unsigned char *rec, size_t len, bool delimited, bool checked) {
  // Locals, not the globals: every byte stored could alias a global and
  // would make the compiler load them all again.
  size_t room = OUTPUT_REC_ROOM;
  const int rows = TABLE_REC;
  const long long reclen = (long long)len;
  size_t n = 0;
  for (int FIELD = 0; FIELD < rows; ++FIELD) {
    long long from = TABLE[FIELD].START_OFFSET;
    long long to = from + TABLE[FIELD].FIELD_LENGTH;
    if (from < 0) from = 0;
    if (to > reclen) to = reclen;
    size_t size = to > from ? (size_t)(to - from) : 0;
    if (checked && room - n < size + 3) {
      if (!Room(n + size + 3)) return SIZE_MAX;
      out = OUTPUT_REC;
      room = OUTPUT_REC_ROOM;
    }
    unsigned char *d = out + n + (delimited ? 1 : 0);
    if (!checked && size <= SLACK && (size_t)from + SLACK <= len)
      memcpy(d, rec + from, SLACK);  // a short field well inside: one fixed copy
    else
      Copy(d, rec + from, size);
    if (delimited) {
      out[n] = '"';
      n += size + 1;
      out[n] = '"';
      out[n + 1] = ',';
      n += 2;
    } else {
      n += size;
    }
  }
  if (delimited && DROPLAST && n > 0) --n;
  return n;
}

}  // namespace

size_t BuildOutput(const unsigned char *rec, size_t len) {
  if (OUTPUT_REC_SIZE + SLACK < OUTPUT_REC_ROOM)
    return DELIMITED ? Build(OUTPUT_REC, rec, len, true, false) : Build(OUTPUT_REC, rec, len, false, false);
  return Build(OUTPUT_REC, rec, len, DELIMITED != 0, true);
}

void WriteRecord() {
  // A record that surely fits the output file's buffer is built in place
  // there: one copy of every byte less.
  if (OUTPUT_REC_SIZE + SLACK <= OUT_ROOM) {
    unsigned char *out = OutReserve(OUTPUT_FILE_PTR, (size_t)OUTPUT_REC_SIZE + SLACK);
    if (!out) WriteFailed();
    const unsigned char *rec = INPUT_REC;
    size_t len = INPUT_REC_LEN;
    OutEnd(OUTPUT_FILE_PTR, DELIMITED ? Build(out, rec, len, true, false) : Build(out, rec, len, false, false));
    return;
  }
  size_t n = BuildOutput(INPUT_REC, INPUT_REC_LEN);
  if (n == SIZE_MAX) {
    errno = ENOMEM;
    Fail("Not enough memory to allocate OUTPUT Rec", nullptr, "Unable to open file ", 1);
  }
  if (!OutLine(OUTPUT_FILE_PTR, OUTPUT_REC, n)) WriteFailed();
}
