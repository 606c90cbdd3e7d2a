// A record of any framing, and the first read of an input.
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/apart.h"
#include "records/framers.h"

namespace records {

// The next block, cut at a Ctrl-Z of text: a block that holds only what
// follows one is the end.
bool Fill(InFile *f, InStatus *status) {
  if (!Refill(f, status)) return false;
  CutAtCtrlZ(f, 0);
  if (f->end > 0) return true;
  *status = InStatus::kEnd;
  return false;
}

size_t InReadLine(InFile *f, unsigned char *dst, size_t room, bool cut, InStatus *status) {
  if (!f->partway) {
    // A record of a range begins here: the position is counted from where
    // the range's reading began.
    if (f->skip && !SkipBeforeRange(f, status)) return 0;
    if (f->pos >= f->stop || (f->one_only && f->pos > f->one_at)) {
      *status = InStatus::kEnd;
      return 0;
    }
    f->rec_at = f->pos;  // a descriptor word's record: NextWord moves it past the block's word
  }
  size_t n;
  if (f->mode == InMode::kRecord)
    n = ReadRecord(f, dst, room, cut, status);
  else if (Walked(f))
    n = ReadDescribed(f, dst, room, cut, status);
  else
    n = ReadLine(f, dst, room, cut, status);
  f->partway = *status == InStatus::kFull;
  return n;
}

namespace {

// Past the head, whose bytes are all bytes (a Ctrl-Z of text among them
// too); false with *status when the input ended (or failed) first.
bool PassHead(InFile *f, InStatus *status) {
  while (f->head_left > 0) {
    if (f->beg == f->end && !Refill(f, status)) return false;
    size_t avail = f->end - f->beg;
    size_t n = (unsigned long long)avail < f->head_left ? avail : (size_t)f->head_left;
    Consume(f, n);
    f->head_left -= n;
  }
  return true;
}

}  // namespace

bool InFirstRead(InFile *f) {
  InStatus status;
  bool got = PassHead(f, &status);
  if (got && f->beg < f->end) CutAtCtrlZ(f, f->beg);
  got = got && (f->beg < f->end || Fill(f, &status));
  f->first_full = got && f->end >= kStreaming;
  if (got || status == InStatus::kEnd) return true;
  if (status == InStatus::kInterrupt) errno = EINTR;
  return false;
}

bool InSeek(InFile *f, long long pos) {
  if (!InSeekBytes(f, f->base + pos)) return false;
  f->beg = f->end = 0;
  f->pos = pos;
  f->left = f->reclen;
  f->done = f->error = f->partway = f->unseen = false;
  f->one_only = true;
  f->one_at = pos;
  return true;
}

bool InUseBlocks(InFile *f, size_t size) {
  memmove(f->buf, f->buf + f->beg, f->end - f->beg);
  f->end -= f->beg;
  f->beg = 0;
  if (size < f->end) return false;
  unsigned char *grown = (unsigned char *)realloc(f->buf, size);
  if (!grown) return false;
  f->buf = grown;
  f->cap = size;
  return true;
}

InFile *InNewOver(InMode mode, unsigned long long record_length) {
  InFile *f = (InFile *)plat::AllocApart(sizeof(InFile));
  if (!f) return nullptr;
  plat::InStart(f, mode, record_length);
  f->borrowed = true;
  return f;
}

}  // namespace records
