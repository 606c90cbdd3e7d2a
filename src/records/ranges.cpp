// A range's records, and blocks of whole records for several threads.
#include <climits>
#include <cstdint>
#include <cstring>

#include "records/framers.h"

namespace records {

// Past the rest of the line that began before the range, through its line
// feed; false with *status when a read failed or an interrupt came. A
// Ctrl-Z on the way ends the input as anywhere in the range.
bool SkipBeforeRange(InFile *f, InStatus *status) {
  SeeCtrlZ(f);
  for (;;) {
    if (f->beg == f->end && !Fill(f, status)) {
      f->skip = *status != InStatus::kEnd;
      return !f->skip;
    }
    const unsigned char *p = f->buf + f->beg;
    size_t avail = f->end - f->beg;
    const unsigned char *lf = (const unsigned char *)memchr(p, '\n', avail);
    Consume(f, lf ? (size_t)(lf - p) + 1 : avail);
    if (lf) {
      f->skip = false;
      return true;
    }
  }
}

// Where the last whole record in the buffer's first n bytes ends; 0: none.
size_t LastBoundary(const InFile *f, size_t n) {
  if (f->mode == InMode::kRecord) return n - (size_t)(n % f->reclen);
  return LastLineEnd(f->buf, 0, n);
}

namespace {

// Of a range, where the last record that begins before its end ends in the
// buffer; past the buffer's end when that record goes on beyond it.
size_t RangeCut(const InFile *f) {
  if (f->stop == LLONG_MAX) return SIZE_MAX;
  long long left = f->stop - f->pos;
  if (left <= 0) return 0;
  if ((unsigned long long)left >= f->end) return SIZE_MAX;
  if (f->mode == InMode::kRecord) {
    unsigned long long records = ((unsigned long long)left + f->reclen - 1) / f->reclen;
    return records * f->reclen >= f->end ? SIZE_MAX : (size_t)(records * f->reclen);
  }
  const void *lf = memchr(f->buf + left - 1, '\n', f->end - (size_t)left + 1);
  return lf ? (size_t)((const unsigned char *)lf - f->buf) + 1 : SIZE_MAX;
}

}  // namespace

namespace {

// Found by position: a line after a line feed, a fixed record at a multiple.
bool ByPosition(const InFile *f) {
  return f->mode == InMode::kText || f->mode == InMode::kRaw || f->mode == InMode::kRecord;
}

}  // namespace

bool InCanCut(const InFile *f) { return ByPosition(f) || Walked(f); }
bool InWalks(const InFile *f) { return Walked(f); }

size_t InTakeBlock(InFile *f, unsigned char **block, size_t room, long long *at, InStatus *status) {
  memmove(f->buf, f->buf + f->beg, f->end - f->beg);
  f->end -= f->beg;
  f->beg = 0;
  if (room > f->cap || room == 0) room = f->cap;
  if (Walked(f)) return TakeWalked(f, block, room, at, status);
  if (!FillBlock(f, room, LastBoundary)) {
    *status = InStatus::kInterrupt;
    return 0;
  }
  // A last line without its line end is a whole record too.
  size_t n = f->done && !f->error ? f->end : LastBoundary(f, f->end);
  size_t in_range = RangeCut(f);
  if (in_range == 0) {
    *at = f->pos;
    *status = InStatus::kEnd;
    return 0;
  }
  if (in_range < n || (n == 0 && in_range <= f->end)) n = in_range;
  if (n == 0 && !f->done) {
    // The record is read from the file now, which looks for a Ctrl-Z only
    // in what it reads next.
    if (!CutAtCtrlZ(f, 0)) {
      *status = InStatus::kFull;
      return 0;
    }
    n = f->end;
  }
  unsigned char *full = f->buf;
  f->buf = *block;
  memcpy(f->buf, full + n, f->end - n);
  f->end -= n;
  *at = f->pos;
  f->pos += (long long)n;
  *block = full;
  if (f->error) {
    errno = f->err;
    *status = InStatus::kError;
  } else {
    *status = f->done && f->end == 0 ? InStatus::kEnd : InStatus::kLine;
  }
  return n;
}

bool InOver(InFile *f, const unsigned char *p, size_t n) {
  f->buf = const_cast<unsigned char *>(p);  // only read
  f->cap = f->end = n;
  f->beg = 0;
  f->pos = 0;
  f->left = f->reclen;
  f->done = true;
  f->error = false;
  f->inside = false;
  f->block_left = 0;
  f->head_len = f->head_given = 0;
  return CutAtCtrlZ(f, 0);
}

bool InSplit(InFile *f, size_t room) {
  if (!f->regular || f->done || f->partway || f->skip || !ByPosition(f)) return false;
  if (f->mode == InMode::kRecord && (f->left != f->reclen || f->reclen > room / 2)) return false;
  long long cur;
  if (!InOffset(f, &cur)) return false;
  f->base = cur - (long long)(f->end - f->beg) - f->pos;
  f->split_at = f->pos;
  return true;
}

}  // namespace records
