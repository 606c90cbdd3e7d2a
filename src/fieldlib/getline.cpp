#include <cerrno>
#include <cstdlib>

#include "fieldlib/fieldlib.h"

namespace fld {

unsigned char *getline(unsigned char *line, size_t *size, plat::InFile *fp, size_t limit, size_t *len, Got *got) {
  size_t count = 0;
  for (;;) {
    // Once the room reaches as far as any field can, the rest is read past.
    size_t room = *size - 1 - count;
    bool cut = limit - count <= room;
    if (cut) room = limit - count;
    plat::InStatus st;
    count += plat::InReadLine(fp, line + count, room, cut, &st);
    if (st == plat::IN_LINE && count == 0) continue;  // empty lines never come back
    if (st == plat::IN_FULL) {
      size_t grown = *size + *size / 2;
      unsigned char *moved = (unsigned char *)realloc(line, grown);
      if (!moved) {
        free(line);
        errno = ENOMEM;
        *got = Got::kNoMemory;
        return nullptr;
      }
      line = moved;
      *size = grown;
      continue;
    }
    line[count] = 0;
    *len = count;
    if (st == plat::IN_ERROR) *got = Got::kReadError;
    else if (st == plat::IN_INTR) *got = Got::kInterrupt;
    else if (st == plat::IN_END && count == 0) *got = Got::kEnd;
    else *got = Got::kLine;
    return line;
  }
}

}  // namespace fld
