#include <cerrno>
#include <cstdint>
#include <cstdlib>

#include "records/getline.h"

namespace records {

unsigned char *getline(unsigned char *line, size_t *size, plat::InFile *fp, size_t limit, size_t *len, Got *got,
                       Longer longer) {
  size_t count = 0;
  for (;;) {
    // Once the room reaches as far as any field can, the rest is read past.
    size_t room = *size - 1 - count;
    bool cut = limit - count <= room;
    bool refuse = cut && longer == Longer::kRefuse;
    plat::InStatus st;
    count += records::InReadLine(fp, line + count, cut ? limit - count : room, cut && !refuse, &st);
    if (refuse && st == plat::InStatus::kFull) {
      // Not a byte more is read: the line may well never end.
      line[count] = 0;
      *len = count;
      *got = Got::kTooLong;
      return line;
    }
    bool ended = st == plat::InStatus::kLine || st == plat::InStatus::kCut || st == plat::InStatus::kEnd;
    if (ended && (count > 0 || st == plat::InStatus::kCut || (st == plat::InStatus::kLine && records::InEmptyIsRecord(fp)))) {
      line[count] = 0;
      *len = count;
      *got = Got::kLine;
      return line;
    }
    if (st == plat::InStatus::kLine) continue;  // empty lines never come back
    if (st == plat::InStatus::kFull) {
      size_t grown = *size + *size / 2;
      // No more room than the limit asks for.
      if (limit < SIZE_MAX && grown > limit + 1) grown = limit + 1;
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
    line[0] = 0;
    *len = 0;
    *got = st == plat::InStatus::kError       ? Got::kReadError
           : st == plat::InStatus::kInterrupt ? Got::kInterrupt
           : st == plat::InStatus::kBadFrame  ? Got::kBadFrame
                                              : Got::kEnd;
    return line;
  }
}

}  // namespace records
