// Records of a fixed length: every byte is a byte.
#include <cstring>

#include "records/framers.h"

namespace records {

// Of the current record's bytes in the block, as many as the room holds
// into dst at *got; with cut those past the room are read past (*skipped).
// false when the room is full and the record goes on.
bool TakeOfRecord(InFile *f, unsigned char *dst, size_t room, bool cut, size_t *got, bool *skipped) {
  size_t avail = f->end - f->beg;
  size_t take = avail < f->left ? avail : (size_t)f->left;
  if (*got == room) {
    if (!cut) return false;
    *skipped = true;
  } else {
    if (take > room - *got) take = room - *got;
    memcpy(dst + *got, f->buf + f->beg, take);
    *got += take;
  }
  Consume(f, take);
  f->left -= take;
  return true;
}

size_t ReadRecord(InFile *f, unsigned char *dst, size_t room, bool cut, InStatus *status) {
  // Most records lie whole in the block.
  if (f->left == f->reclen && f->end - f->beg >= f->reclen && (f->reclen <= room || cut)) {
    size_t n = (size_t)f->reclen;
    size_t k = n < room ? n : room;
    memcpy(dst, f->buf + f->beg, k);
    Consume(f, n);
    *status = k < n ? InStatus::kCut : InStatus::kLine;
    return k;
  }
  size_t got = 0;
  bool skipped = false;
  for (;;) {
    if (f->left == 0) {
      f->left = f->reclen;
      *status = skipped ? InStatus::kCut : InStatus::kLine;
      return got;
    }
    if (f->beg == f->end) {
      if (!Fill(f, status)) {
        // A shorter last record is a record.
        if (*status == InStatus::kEnd && f->left < f->reclen) {
          *status = skipped ? InStatus::kCut : InStatus::kLine;
          f->left = f->reclen;
        }
        return got;
      }
      continue;
    }
    if (!TakeOfRecord(f, dst, room, cut, &got, &skipped)) {
      *status = InStatus::kFull;
      return got;
    }
  }
}

}  // namespace records
