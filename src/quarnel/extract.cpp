#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "quarnel/quarnel.h"

namespace {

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

}  // namespace

size_t BuildOutput(const unsigned char *rec, size_t len) {
  size_t n = 0;
  for (int FIELD = 0; FIELD < TABLE_REC; ++FIELD) {
    long long from = TABLE[FIELD].START_OFFSET;
    long long to = from + TABLE[FIELD].FIELD_LENGTH;
    if (from < 0) from = 0;
    if (to > (long long)len) to = (long long)len;
    size_t size = to > from ? (size_t)(to - from) : 0;
    if (OUTPUT_REC_ROOM - n < size + 3 && !Room(n + size + 3)) return SIZE_MAX;
    if (DELIMITED) OUTPUT_REC[n++] = '"';
    if (size > 0) {
      memcpy(OUTPUT_REC + n, rec + from, size);
      n += size;
    }
    if (DELIMITED) {
      OUTPUT_REC[n++] = '"';
      OUTPUT_REC[n++] = ',';
    }
  }
  if (DELIMITED && DROPLAST && n > 0) --n;
  return n;
}

void WriteRecord() {
  size_t n = BuildOutput(INPUT_REC, INPUT_REC_LEN);
  if (n == SIZE_MAX) {
    errno = ENOMEM;
    Fail("Not enough memory to allocate OUTPUT Rec", nullptr, "Unable to open file ", 1);
  }
  if (!OutLine(OUTPUT_FILE_PTR, OUTPUT_REC, n)) WriteFailed();
}
