// Text and raw lines: a line feed ends a line; of text, carriage returns
// are dropped and a Ctrl-Z ends the input.
#include <cstring>

#include "platform/linescan.h"

#include "records/framers.h"

namespace records {

// The Ctrl-Z among n bytes at p that ends text there; none in the other
// modes.
const unsigned char *CtrlZIn(const InFile *f, const unsigned char *p, size_t n) {
  return f->mode == InMode::kText ? (const unsigned char *)memchr(p, 0x1A, n) : nullptr;
}

// The buffer ends at a Ctrl-Z from from on, and nothing more is read.
bool CutAtCtrlZ(InFile *f, size_t from) {
  if (from <= f->beg) f->unseen = false;
  const unsigned char *z = CtrlZIn(f, f->buf + from, f->end - from);
  if (!z) return false;
  f->end = (size_t)(z - f->buf);
  f->done = true;
  return true;
}

// Before bytes are read by any way but the line scan.
void SeeCtrlZ(InFile *f) {
  if (f->unseen) CutAtCtrlZ(f, f->beg);
}

// Where the lines that end before idx end, of those from first on; first
// when none does.
size_t LastLineEnd(const unsigned char *buf, size_t first, size_t idx) {
  const void *lf = idx > first ? memrchr(buf + first, '\n', idx - first) : nullptr;
  return lf ? (size_t)((const unsigned char *)lf - buf) + 1 : first;
}

namespace {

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
      if (!Fill(f, status)) {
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
    Consume(f, lf ? n + 1 : n);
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
  SeeCtrlZ(f);
  for (;;) {
    if (text)
      while (f->beg < f->end && f->buf[f->beg] == '\r') Consume(f, 1);
    if (f->beg == f->end) {
      if (!Fill(f, status)) {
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
    Consume(f, lf ? n + 1 : n);
    if (lf) {
      *status = InStatus::kLine;
      return got;
    }
  }
}

}  // namespace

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
    q = plat::FindLineEnd(p, scan);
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
  Consume(f, taken);
  *status = k < n ? InStatus::kCut : InStatus::kLine;
  return k;
}

namespace {

// Where a line ends, from p on: of text its first CR, LF or Ctrl-Z.
inline const unsigned char *EndIn(bool text, const unsigned char *p, size_t n) {
  return text ? plat::FindLineEnd(p, n) : (const unsigned char *)memchr(p, '\n', n);
}

// The line begun at beg goes on past the block, seen bytes of it ending
// nothing: more is read behind it, until the first byte that can end it,
// a CR only with the byte after it. nullptr when the buffer holds nothing
// else or no more comes: the line is read the slow way, which tells why.
[[gnu::noinline]] const unsigned char *ReadOn(InFile *f, bool text, size_t seen) {
  for (;;) {
    if (f->done || f->end - f->beg == f->cap) return nullptr;
    InStatus status;
    if (!Refill(f, &status)) return nullptr;
    f->unseen = text;
    const unsigned char *p = f->buf + f->beg;
    size_t avail = f->end - f->beg;
    const unsigned char *q = EndIn(text, p + seen, avail - seen);
    if (q && (*q != '\r' || (size_t)(q - p) + 1 < avail)) return q;
    seen = q ? (size_t)(q - p) : avail;
  }
}

// The next line as InLineInBlock takes it, whatever stands before it:
// empty lines, a line that goes on past the block.
[[gnu::noinline]] const unsigned char *TakeLine(InFile *f, size_t limit, size_t *len) {
  const bool text = f->mode == InMode::kText;
  for (;;) {
    if (f->partway || f->skip || f->one_only || f->pos >= f->stop) return nullptr;
    const unsigned char *p = f->buf + f->beg;
    const unsigned char *end = f->buf + f->end;
    const unsigned char *q = EndIn(text, p, (size_t)(end - p));
    if (!q || (*q == '\r' && q + 1 == end)) {
      q = ReadOn(f, text, (size_t)((q ? q : end) - p));
      if (!q) return nullptr;
      p = f->buf + f->beg;
    }
    size_t n = (size_t)(q - p);
    size_t taken = n + 1;
    if (*q != '\n') {
      // A CR inside is dropped from the line, a Ctrl-Z ends the text: both
      // are for the slow path, over the buffer cut at the Ctrl-Z.
      if (*q == plat::kCtrlZ) CutAtCtrlZ(f, f->beg);
      if (*q != '\r' || q[1] != '\n') return nullptr;
      taken = n + 2;
    }
    f->rec_at = f->pos;
    Consume(f, taken);
    if (n == 0) continue;  // empty lines are no records
    *len = n < limit ? n : limit;
    return p;
  }
}

}  // namespace

const unsigned char *InLineInBlock(InFile *f, size_t limit, size_t *len) {
  const bool text = f->mode == InMode::kText;
  if ((!text && f->mode != InMode::kRaw) || f->partway || f->skip || f->one_only || f->pos >= f->stop) return nullptr;
  // Most lines are no empty ones and end in LF or CR LF inside the block.
  const unsigned char *p = f->buf + f->beg;
  const size_t avail = f->end - f->beg;
  const unsigned char *q = EndIn(text, p, avail);
  if (q && q != p) {
    const size_t n = (size_t)(q - p);
    const size_t taken = *q == '\n' ? n + 1 : *q == '\r' && n + 1 < avail && q[1] == '\n' ? n + 2 : 0;
    if (taken) {
      f->rec_at = f->pos;
      Consume(f, taken);
      *len = n < limit ? n : limit;
      return p;
    }
  }
  return TakeLine(f, limit, len);
}

}  // namespace records
