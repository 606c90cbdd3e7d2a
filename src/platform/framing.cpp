// The framing rules: where a line, a fixed record or a described record
// ends, in a stream, in a block and in a piece read by position.
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/linescan.h"
#include "platform/source.h"

namespace plat {

namespace {

// The Ctrl-Z among n bytes at p that ends text there; none in the other
// modes.
const unsigned char *CtrlZIn(const InFile *f, const unsigned char *p, size_t n) {
  return f->mode == InMode::kText ? (const unsigned char *)memchr(p, 0x1A, n) : nullptr;
}

}  // namespace

// The buffer ends at a Ctrl-Z from from on, and nothing more is read.
bool CutAtCtrlZ(InFile *f, size_t from) {
  const unsigned char *z = CtrlZIn(f, f->buf + from, f->end - from);
  if (!z) return false;
  f->end = (size_t)(z - f->buf);
  f->done = true;
  return true;
}

namespace {

// Where the lines that end before idx end, of those from first on; first
// when none does.
size_t LastLineEnd(const unsigned char *buf, size_t first, size_t idx) {
  const void *lf = idx > first ? memrchr(buf + first, '\n', idx - first) : nullptr;
  return lf ? (size_t)((const unsigned char *)lf - buf) + 1 : first;
}

// Copy n bytes, leaving out carriage returns; the count stored.
size_t CopyText(unsigned char *dst, const unsigned char *src, size_t n) {
  const unsigned char *cr = (const unsigned char *)memchr(src, '\r', n);
  if (!cr) {
    memcpy(dst, src, n);
    return n;
  }
  size_t out = 0;
  const unsigned char *end = src + n;
  while (cr) {
    size_t k = (size_t)(cr - src);
    memcpy(dst + out, src, k);
    out += k;
    src = cr + 1;
    cr = (const unsigned char *)memchr(src, '\r', (size_t)(end - src));
  }
  memcpy(dst + out, src, (size_t)(end - src));
  return out + (size_t)(end - src);
}

bool AnyButCr(const unsigned char *p, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (p[i] != '\r') return true;
  return false;
}

// Past the rest of a line whose room is full; got bytes of it are stored.
size_t SkipLine(InFile *f, size_t got, InStatus *status) {
  bool text = f->mode == InMode::kText;
  bool more = false;  // a byte past the room, that a line is made of
  for (;;) {
    if (f->beg == f->end) {
      if (!Refill(f, status)) {
        if (*status == InStatus::kEnd && (got > 0 || more)) *status = more ? InStatus::kCut : InStatus::kLine;
        return got;
      }
      continue;
    }
    const unsigned char *p = f->buf + f->beg;
    size_t avail = f->end - f->beg;
    const unsigned char *lf = (const unsigned char *)memchr(p, '\n', avail);
    size_t n = lf ? (size_t)(lf - p) : avail;
    if (!more) more = text ? AnyButCr(p, n) : n > 0;
    Take(f, lf ? n + 1 : n);
    if (lf) {
      *status = more ? InStatus::kCut : InStatus::kLine;
      return got;
    }
  }
}

// A line that crosses a block, holds carriage returns inside, or does not
// fit the room.
size_t ReadLineSlowly(InFile *f, unsigned char *dst, size_t room, bool cut, InStatus *status) {
  bool text = f->mode == InMode::kText;
  size_t got = 0;
  for (;;) {
    if (text)
      while (f->beg < f->end && f->buf[f->beg] == '\r') Take(f, 1);
    if (f->beg == f->end) {
      if (!Refill(f, status)) {
        if (*status == InStatus::kEnd && got > 0) *status = InStatus::kLine;
        return got;
      }
      continue;
    }
    if (got == room) {
      if (cut) return SkipLine(f, got, status);
      *status = InStatus::kFull;
      return got;
    }
    const unsigned char *p = f->buf + f->beg;
    size_t avail = f->end - f->beg;
    size_t take = avail < room - got ? avail : room - got;
    const unsigned char *lf = (const unsigned char *)memchr(p, '\n', take);
    size_t n = lf ? (size_t)(lf - p) : take;
    if (text) {
      got += CopyText(dst + got, p, n);
    } else {
      memcpy(dst + got, p, n);
      got += n;
    }
    Take(f, lf ? n + 1 : n);
    if (lf) {
      *status = InStatus::kLine;
      return got;
    }
  }
}

size_t ReadLine(InFile *f, unsigned char *dst, size_t room, bool cut, InStatus *status) {
  // Most lines lie whole in the block and end in LF or CR LF.
  if (f->beg == f->end) return ReadLineSlowly(f, dst, room, cut, status);
  const unsigned char *p = f->buf + f->beg;
  size_t avail = f->end - f->beg;
  // Without cut, a line longer than the room goes the slow way, which asks
  // for more: nothing past the byte behind the room need be looked at.
  size_t scan = avail;
  if (!cut && avail > room) scan = room + 1;
  const unsigned char *q;
  if (f->mode == InMode::kText)
    q = FindLineEnd(p, scan);
  else
    q = (const unsigned char *)memchr(p, '\n', scan);  // a CR is a byte
  if (!q) return ReadLineSlowly(f, dst, room, cut, status);
  size_t n = (size_t)(q - p);
  // The bytes of the line end. A CR that a byte other than LF follows is
  // dropped from a line that goes on, and one at the block's end may be
  // followed by anything: both are for the slow path.
  size_t taken = 0;
  if (*q == '\n')
    taken = n + 1;
  else if (n + 1 < avail && q[1] == '\n')
    taken = n + 2;
  if (taken == 0) return ReadLineSlowly(f, dst, room, cut, status);
  size_t k = n < room ? n : room;
  memcpy(dst, p, k);
  Take(f, taken);
  *status = k < n ? InStatus::kCut : InStatus::kLine;
  return k;
}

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
  Take(f, take);
  f->left -= take;
  return true;
}

size_t ReadRecord(InFile *f, unsigned char *dst, size_t room, bool cut, InStatus *status) {
  // Most records lie whole in the block.
  if (f->left == f->reclen && f->end - f->beg >= f->reclen && (f->reclen <= room || cut)) {
    size_t n = (size_t)f->reclen;
    size_t k = n < room ? n : room;
    memcpy(dst, f->buf + f->beg, k);
    Take(f, n);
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
      if (!Refill(f, status)) {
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
    if (f->beg == f->end && !Refill(f, status)) return false;
    size_t n = f->end - f->beg < 4 - *got ? f->end - f->beg : 4 - *got;
    memcpy(w + *got, f->buf + f->beg, n);
    Take(f, n);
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
      if (Refill(f, status)) continue;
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

// Past the rest of the line that began before the range, through its line
// feed; false with *status when a read failed or an interrupt came. A
// Ctrl-Z on the way ends the input as anywhere in the range.
bool SkipBeforeRange(InFile *f, InStatus *status) {
  for (;;) {
    if (f->beg == f->end && !Refill(f, status)) {
      f->skip = *status != InStatus::kEnd;
      return !f->skip;
    }
    const unsigned char *p = f->buf + f->beg;
    size_t avail = f->end - f->beg;
    const unsigned char *lf = (const unsigned char *)memchr(p, '\n', avail);
    Take(f, lf ? (size_t)(lf - p) + 1 : avail);
    if (lf) {
      f->skip = false;
      return true;
    }
  }
}

}  // namespace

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
  else if (f->mode == InMode::kRdw || f->mode == InMode::kRdwBlocked)
    n = ReadDescribed(f, dst, room, cut, status);
  else
    n = ReadLine(f, dst, room, cut, status);
  f->partway = *status == InStatus::kFull;
  return n;
}

const char *InFrameFault(const InFile *f, long long *at) {
  *at = f->fault_at;
  return f->fault;
}

bool InEmptyIsRecord(const InFile *f) { return f->mode == InMode::kRdw || f->mode == InMode::kRdwBlocked; }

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

bool InCanCut(const InFile *f) {
  return f->mode == InMode::kText || f->mode == InMode::kRaw || f->mode == InMode::kRecord;
}

size_t InTakeBlock(InFile *f, unsigned char **block, size_t room, long long *at, InStatus *status) {
  memmove(f->buf, f->buf + f->beg, f->end - f->beg);
  f->end -= f->beg;
  f->beg = 0;
  if (room > f->cap || room == 0) room = f->cap;
  if (!FillBlock(f, room)) {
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
  return CutAtCtrlZ(f, 0);
}

// Pieces read by position. Any thread may read one at any time: they only
// read the descriptor and the fields InSplit fixed.

namespace {

// The first line read ahead of a piece's end: most records end within it.
constexpr size_t kPeek = 64 << 10;

void Ends(InPiece *p, InStatus status, size_t first, size_t len) {
  p->status = status;
  p->first = first;
  p->len = len;
}


// Fixed records begin at the split and every record length after it.
void RecordPiece(const InFile *f, long long from, long long to, unsigned char *buf, InPiece *p) {
  long long n = (long long)f->reclen;
  auto round_up = [&](long long at) { return f->split_at + (at - f->split_at + n - 1) / n * n; };
  long long first = round_up(from), last = round_up(to);
  bool ends = false;
  if (f->stop != LLONG_MAX && last >= f->stop) {
    last = round_up(f->stop);
    ends = true;
  }
  p->at = first;
  if (first >= last) return Ends(p, ends ? InStatus::kEnd : InStatus::kLine, 0, 0);  // within one record
  size_t have = 0;
  bool eof = false;
  if (!ReadAt(f, buf, &have, (size_t)(last - first), first, &eof)) {
    p->err = errno;
    return Ends(p, InStatus::kError, 0, have - have % (size_t)n);  // the records whole before the failure
  }
  Ends(p, ends || eof ? InStatus::kEnd : InStatus::kLine, 0, have);
}

// Where the first line that begins in the piece begins: after the first
// line feed among its cell - 1 bytes from the one before from (buf[0]). A
// Ctrl-Z before it ends the input there (the record it stands in may have
// been read as on one thread). false: the piece is told already.
bool FirstLine(const InFile *f, const unsigned char *buf, size_t have, size_t cell, bool eof, bool failed,
               size_t *first, InPiece *p) {
  size_t look = cell - 1 < have ? cell - 1 : have;
  const void *lf = memchr(buf, '\n', look);
  size_t upto = lf ? (size_t)((const unsigned char *)lf - buf) : look;
  if (CtrlZIn(f, buf, upto)) {
    Ends(p, InStatus::kEnd, 0, 0);
    return false;
  }
  *first = upto + 1;
  if (lf && *first < have) return true;
  // None begins here; the input ends here when the file ended (or a read
  // failed) within the piece.
  InStatus ended = failed ? InStatus::kError : InStatus::kEnd;
  Ends(p, eof && have <= cell ? ended : InStatus::kLine, 0, 0);
  return false;
}

// A read failed after have bytes: the whole lines among them, as a reading
// from the start writes them before it fails; a Ctrl-Z in the rest ends
// the input there, as it would end that reading.
void FailedAfter(const InFile *f, const unsigned char *buf, size_t first, size_t have, InPiece *p) {
  size_t whole = LastLineEnd(buf, first, have);
  const unsigned char *z = CtrlZIn(f, buf + whole, have - whole);
  if (z) return Ends(p, InStatus::kEnd, first, (size_t)(z - buf) + 1 - first);
  Ends(p, InStatus::kError, first, whole - first);
}

}  // namespace

void InReadPiece(const InFile *f, long long from, long long to, unsigned char *buf, size_t room, InPiece *p) {
  *p = InPiece();
  p->at = from;
  if (f->stop != LLONG_MAX && from >= f->stop) return Ends(p, InStatus::kEnd, 0, 0);
  if (f->mode == InMode::kRecord) return RecordPiece(f, from, to, buf, p);
  bool ends = false;
  if (to >= f->stop) {
    to = f->stop;
    ends = true;
  }
  // A line begins at from when a line feed stands before it, or at the split.
  long long r0 = from == f->split_at ? from : from - 1;
  size_t cell = (size_t)(to - r0);
  size_t have = 0;
  bool eof = false;
  // A read that fails ends what there is to read, as the end of the file
  // would; only the records differ.
  bool failed = !ReadAt(f, buf, &have, cell + kPeek < room ? cell + kPeek : room, r0, &eof);
  if (failed) {
    p->err = errno;
    eof = true;
  }
  size_t first = 0;
  if (r0 != from && !FirstLine(f, buf, have, cell, eof, failed, &first, p)) return;
  if (have == 0) return Ends(p, failed ? InStatus::kError : InStatus::kEnd, 0, 0);
  p->at = r0 + (long long)first;
  // The last line that begins before to ends at the first line feed from
  // to - 1 on.
  size_t scan = cell - 1 < have ? cell - 1 : have;
  for (;;) {
    const void *lf = memchr(buf + scan, '\n', have - scan);
    if (lf) {
      size_t end = (size_t)((const unsigned char *)lf - buf) + 1;
      return Ends(p, ends ? InStatus::kEnd : InStatus::kLine, first, end - first);
    }
    if (eof && failed) return FailedAfter(f, buf, first, have, p);
    if (eof) return Ends(p, InStatus::kEnd, first, have - first);  // a last line without its line end
    if (have == room) break;
    scan = have;
    failed = !ReadAt(f, buf, &have, 2 * have < room ? 2 * have : room, r0, &eof);
    if (failed) {
      p->err = errno;
      eof = true;
    }
  }
  // The last line goes on past the room: the lines before it, and where it
  // begins, unless a Ctrl-Z in it ends the input.
  size_t tail = LastLineEnd(buf, first, cell - 1);
  const unsigned char *z = CtrlZIn(f, buf + tail, have - tail);
  if (z) return Ends(p, InStatus::kEnd, first, (size_t)(z - buf) + 1 - first);
  p->tail = r0 + (long long)tail;
  Ends(p, InStatus::kFull, first, tail - first);
}

}  // namespace plat
