// Pieces read by position. Any thread may read one at any time: they only
// read the descriptor and the fields InSplit fixed.
#include <cerrno>
#include <climits>
#include <cstring>

#include "records/framers.h"

namespace records {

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

}  // namespace records
