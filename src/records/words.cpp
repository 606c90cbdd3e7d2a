// Records behind descriptor words, in blocks behind block words or not.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "records/framers.h"

namespace records {

namespace {

// The longest record or block a descriptor word may give.
constexpr long long kMaxFrame = 32760;

__attribute__((format(printf, 4, 5))) void BadFrame(InFile *f, long long at, InStatus *status, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(f->fault, sizeof f->fault, fmt, ap);
  va_end(ap);
  f->fault_at = at;
  f->done = true;  // nothing behind a broken frame can be trusted
  *status = InStatus::kBadFrame;
}

// The four bytes of a descriptor word, across blocks; false at the end of
// the input (*got telling how many came) or when a read fails.
bool TakeWord(InFile *f, unsigned char *w, size_t *got, InStatus *status) {
  *got = 0;
  while (*got < 4) {
    if (f->beg == f->end && !Fill(f, status)) return false;
    size_t n = f->end - f->beg < 4 - *got ? f->end - f->beg : 4 - *got;
    memcpy(w + *got, f->buf + f->beg, n);
    Consume(f, n);
    *got += n;
  }
  return true;
}

// The word's length, or -1 (the end of the input, or the fault told); a
// word cut short by the end of the input is a fault.
long long WordLength(InFile *f, const char *what, InStatus *status) {
  long long at = f->pos;
  unsigned char w[4];
  size_t got;
  if (!TakeWord(f, w, &got, status)) {
    if (*status == InStatus::kEnd && got > 0)
      BadFrame(f, at, status, "%s descriptor word cut short by the end of the file", what);
    return -1;
  }
  long long len = (long long)w[0] << 8 | w[1];
  if (w[2] != 0 || w[3] != 0)
    BadFrame(f, at, status, "%s descriptor word X'%02X%02X%02X%02X' does not end in two zero bytes", what, w[0], w[1], w[2],
             w[3]);
  else if (len < 4)
    BadFrame(f, at, status, "%s descriptor word gives a length of %lld, under 4", what, len);
  else if (len > kMaxFrame)
    BadFrame(f, at, status, "%s descriptor word gives a length of %lld, past 32760", what, len);
  else
    return len;
  return -1;
}

// The next record's word: past the block's word where a block begins.
bool NextWord(InFile *f, InStatus *status) {
  bool blocked = f->mode == InMode::kRdwBlocked;
  while (blocked && f->block_left == 0) {
    long long len = WordLength(f, "block", status);
    if (len < 0) return false;
    f->block_left = len - 4;
  }
  long long at = f->pos;
  if (blocked && f->block_left < 4) {
    BadFrame(f, at, status, "block ends %lld bytes on, too few for a record descriptor word", f->block_left);
    return false;
  }
  long long len = WordLength(f, "record", status);
  if (len < 0) {
    if (*status == InStatus::kEnd && blocked)
      BadFrame(f, at, status, "block cut short by the end of the file, %lld bytes before its end", f->block_left);
    return false;
  }
  if (blocked && len > f->block_left) {
    BadFrame(f, at, status, "record descriptor word gives a length of %lld, past the end of its block %lld bytes on", len,
             f->block_left);
    return false;
  }
  if (blocked) f->block_left -= len;
  f->left = (unsigned long long)(len - 4);
  f->rec_len = len;
  f->fault_at = f->rec_at = at;  // where the record began, should the file end inside it
  f->inside = true;
  return true;
}

}  // namespace

size_t ReadDescribed(InFile *f, unsigned char *dst, size_t room, bool cut, InStatus *status) {
  if (!f->inside && !NextWord(f, status)) return 0;
  size_t got = 0;
  bool skipped = false;
  for (;;) {
    if (f->left == 0) {
      f->inside = false;
      *status = skipped ? InStatus::kCut : InStatus::kLine;
      return got;
    }
    if (f->beg == f->end) {
      if (Fill(f, status)) continue;
      if (*status == InStatus::kEnd)
        BadFrame(f, f->fault_at, status, "record descriptor word gives a length of %lld, past the end of the file",
                 f->rec_len);
      return got;
    }
    if (!TakeOfRecord(f, dst, room, cut, &got, &skipped)) {
      *status = InStatus::kFull;
      return got;
    }
  }
}

const char *InFrameFault(const InFile *f, long long *at) {
  *at = f->fault_at;
  return f->fault;
}

bool InEmptyIsRecord(const InFile *f) { return f->mode == InMode::kRdw || f->mode == InMode::kRdwBlocked; }

}  // namespace records
