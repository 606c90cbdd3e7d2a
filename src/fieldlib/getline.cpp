/*
 * Reads a line into a buffer that grows as needed. Each pass asks InReadLine for what fits, one
 * byte kept for the NUL, and the status decides what follows: the line is handed back, an empty
 * one skipped, the buffer grown to read on behind the bytes it has, or the end or a failure
 * reported.
 */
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
    plat::InStatus st;
    count += plat::InReadLine(fp, line + count, cut ? limit - count : room, cut, &st);
    bool ended = st == plat::InStatus::kLine || st == plat::InStatus::kCut || st == plat::InStatus::kEnd;
    // At the end of the input, bytes already read are a last line without a line end.
    if (ended && (count > 0 || st == plat::InStatus::kCut || (st == plat::InStatus::kLine && plat::InEmptyIsRecord(fp)))) {
      line[count] = 0;
      *len = count;
      *got = Got::kLine;
      return line;
    }
    if (st == plat::InStatus::kLine) continue;  // empty lines never come back
    if (st == plat::InStatus::kFull) {
      size_t grown = *size + *size / 2;
      unsigned char *moved = (unsigned char *)realloc(line, grown);
      if (!moved) {
        free(line);
        // Set after free, which may change errno.
        errno = ENOMEM;
        *got = Got::kNoMemory;
        return nullptr;
      }
      line = moved;
      *size = grown;
      continue;
    }
    // A failure drops what was read of the line.
    line[0] = 0;
    *len = 0;
    *got = st == plat::InStatus::kError       ? Got::kReadError
           : st == plat::InStatus::kInterrupt ? Got::kInterrupt
           : st == plat::InStatus::kBadFrame  ? Got::kBadFrame
                                              : Got::kEnd;
    return line;
  }
}

}  // namespace fld
