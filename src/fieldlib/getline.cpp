#include <cerrno>
#include <cstdlib>

#include "fieldlib/fieldlib.h"

unsigned char *getline(unsigned char *line, size_t *size, InFile *fp, size_t *len) {
  InStatus st;
  size_t count = InReadLine(fp, line, *size - 1, &st);
  if (st == IN_LINE && count > 0) {  // the usual line: no growth, no skipping
    line[count] = 0;
    *len = count;
    return line;
  }
  if (st == IN_ERROR) return nullptr;
  if (st != IN_FULL && st != IN_LINE) {
    line[count] = 0;
    *len = count;
    return line;
  }
  for (;;) {
    if (count == *size - 1) {
      size_t grown = *size + *size / 2;
      unsigned char *moved = (unsigned char *)realloc(line, grown);
      if (!moved) {
        errno = ENOMEM;
        return nullptr;
      }
      line = moved;
      *size = grown;
    }
    count += InReadLine(fp, line + count, *size - 1 - count, &st);
    if (st == IN_FULL) continue;
    if (st == IN_LINE && count == 0) continue;  // empty lines never come back
    if (st == IN_ERROR) return nullptr;
    break;
  }
  line[count] = 0;
  *len = count;
  return line;
}
