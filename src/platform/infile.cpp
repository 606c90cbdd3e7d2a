#include "platform/infile.h"

#include <cerrno>
#include <cstdlib>
#include <cstdarg>
#include <cstdio>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/linescan.h"

namespace plat {

namespace {

constexpr size_t kBlock = 1 << 20;
// A writer such as cat writes 128 KiB at a time and is never far behind;
// one typing, or a program that writes a record now and then, is.
constexpr size_t kStreaming = 64 << 10;

// The one entry of the directory that matches the name ignoring case.
bool FoldCase(const std::string &name, std::string *found) {
  size_t slash = name.rfind('/');
  std::string dir = slash == std::string::npos ? "." : name.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
  if (base.empty()) return false;
  DIR *d = opendir(dir.c_str());
  if (!d) return false;
  int matches = 0;
  while (struct dirent *e = readdir(d)) {
    if (SameIgnoringCase(e->d_name, strlen(e->d_name), base.data(), base.size())) {
      ++matches;
      *found = (slash == std::string::npos ? std::string() : dir) + e->d_name;
    }
  }
  closedir(d);
  return matches == 1;
}

// Without waiting: a FIFO without a writer opens at once and is waited on
// in the one wait, like every read of a pipe or a device.
int OpenForReading(const char *name, int flags) {
  return Retry([&] { return open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC | flags); });
}

}  // namespace

struct InFile {
  InMode mode;
  unsigned long long reclen;  // kRecord: the bytes of a record
  unsigned long long left;    // kRecord: of the current record, the bytes not yet taken
  int fd;
  bool regular;
  bool done;  // end of file, a Ctrl-Z or an error: nothing more is read
  bool first_full;  // the first read brought kStreaming bytes or more
  bool error;
  int err;
  long long size;
  long long pos;
  long long origin;  // the file's offset of position 0
  long long rec_at;  // where the record last read began
  unsigned char *buf;
  size_t cap;      // of buf
  bool borrowed;   // buf is a block of the caller's, not to be freed
  size_t beg, end;
  bool (*halt)(void);  // besides an interrupt, what ends a read that waits
  int (*idle)(void);
  void (*waiting)(void);
  // Descriptor words: inside a record (left bytes of it to come), the bytes
  // left in the block, and what was wrong with a word and where it stood.
  bool inside;
  long long block_left;
  long long rec_len;
  char fault[160];
  long long fault_at;
  // A range: the offsets asked for, whether the line under way at its start
  // is still to be read past, and the position at which no record may begin.
  bool ranged, skip;
  unsigned long long start, finish;
  long long stop;
  bool partway;  // the last read left a line or record part way (kFull)
  // Read by position (InSplit): the file offset of position 0, and the
  // position where the split was made, where a record begins whatever
  // byte stands before it.
  long long base;
  long long split_at;
  bool one_only;  // after InSeek: the record at one_at, and no other
  long long one_at;
};

InFile *InNew(InMode mode, unsigned long long record_length) {
  InFile *f = (InFile *)calloc(1, sizeof(InFile));
  unsigned char *buf = (unsigned char *)malloc(kBlock);
  if (!f || !buf) {
    free(f);
    free(buf);
    errno = ENOMEM;
    return nullptr;
  }
  f->mode = mode;
  f->reclen = f->left = record_length;
  f->fd = -1;
  f->buf = buf;
  f->stop = LLONG_MAX;
  f->cap = kBlock;
  return f;
}

namespace {

// The Ctrl-Z among n bytes at p that ends text there; none in the other
// modes.
const unsigned char *CtrlZIn(const InFile *f, const unsigned char *p, size_t n) {
  return f->mode == InMode::kText ? (const unsigned char *)memchr(p, 0x1A, n) : nullptr;
}

// The buffer ends at a Ctrl-Z from from on, and nothing more is read.
bool CutAtCtrlZ(InFile *f, size_t from) {
  const unsigned char *z = CtrlZIn(f, f->buf + from, f->end - from);
  if (!z) return false;
  f->end = (size_t)(z - f->buf);
  f->done = true;
  return true;
}

// Where the lines that end before idx end, of those from first on; first
// when none does.
size_t LastLineEnd(const unsigned char *buf, size_t first, size_t idx) {
  const void *lf = idx > first ? memrchr(buf + first, '\n', idx - first) : nullptr;
  return lf ? (size_t)((const unsigned char *)lf - buf) + 1 : first;
}

void Attach(InFile *f, int fd) {
  struct stat st;
  f->fd = fd;
  bool known = fstat(fd, &st) == 0;
  f->regular = known && S_ISREG(st.st_mode);
#ifdef F_SETPIPE_SZ
  // A pipe as large as a block: a read takes a block, not 64 KiB.
  if (known && S_ISFIFO(st.st_mode)) fcntl(fd, F_SETPIPE_SZ, (int)kBlock);
#endif
  if (!f->regular) return;
  // Standard input may have been read some way into the file already.
  off_t at = lseek(fd, 0, SEEK_CUR);
  f->origin = at > 0 ? (long long)at : 0;
  f->size = (long long)st.st_size - f->origin;
  if (f->size < 0) f->size = 0;
}

}  // namespace

void InSetRange(InFile *f, unsigned long long start, unsigned long long end) {
  f->ranged = true;
  f->start = start;
  f->finish = end;
}

namespace {

// Where the first record at or after the range's start begins, or the
// start itself and skip set when that is found by reading past a line.
bool RangeBoundary(InFile *f, int fd, unsigned long long *at) {
  if (f->mode == InMode::kRecord) {
    unsigned long long n = f->reclen, records = f->start / n + (f->start % n != 0);
    *at = records > (unsigned long long)LLONG_MAX / n ? (unsigned long long)LLONG_MAX : records * n;
    return true;
  }
  *at = f->start;
  if (f->start == 0) return true;
  // Only the byte before the start tells whether a line begins there.
  unsigned char before = 0;
  ssize_t r = Retry([&] { return pread(fd, &before, 1, (off_t)(f->start - 1)); });
  if (r < 0) return false;
  f->skip = r == 0 || before != '\n';
  return true;
}

// A range is read from a file that can be read from any byte: one opened
// without waiting, so that a FIFO is refused, not waited for.
bool SeekRange(InFile *f, int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0) return false;
  if (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode) || S_ISSOCK(st.st_mode)) {
    errno = ESPIPE;
    return false;
  }
  int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0) return false;
  unsigned long long at;
  if (!RangeBoundary(f, fd, &at)) return false;
  if (at >= (unsigned long long)LLONG_MAX) {
    f->done = true;  // past any file there can be
    f->stop = 0;
    return true;
  }
  if (lseek(fd, (off_t)at, SEEK_SET) < 0) return false;
  f->stop = f->finish <= at ? 0 : f->finish - at > (unsigned long long)LLONG_MAX ? LLONG_MAX : (long long)(f->finish - at);
  return true;
}

}  // namespace

FileId InNameId(const char *name, size_t len, bool foldcase) {
  if (memchr(name, 0, len)) return FileId();
  FileId id = NameId(name);
  std::string other;
  if (!id.known && errno == ENOENT && foldcase && FoldCase(std::string(name, len), &other)) id = NameId(other.c_str());
  return id;
}

bool InOpen(InFile *f, const char *name, size_t len, bool foldcase) {
  if (memchr(name, 0, len)) {
    errno = EINVAL;
    return false;
  }
  int flags = f->ranged ? O_NONBLOCK : 0;
  int fd = OpenForReading(name, flags);
  if (fd < 0 && errno == ENOENT && foldcase) {
    std::string other;
    if (FoldCase(std::string(name, len), &other)) fd = OpenForReading(other.c_str(), flags);
    if (fd < 0 && errno != EINTR) errno = ENOENT;
  }
  if (fd < 0) return false;
  if (f->ranged && !SeekRange(f, fd)) {
    int err = errno;
    close(fd);
    errno = err;
    return false;
  }
  Attach(f, fd);
  if (f->size > f->stop) f->size = f->stop;  // what a range has to take, about
  return true;
}

void InOpenStdin(InFile *f) { Attach(f, 0); }

void InClose(InFile *f) {
  if (!f) return;
  if (f->fd > 0) close(f->fd);
  if (!f->borrowed) free(f->buf);
  free(f);
}

namespace {

// Before a read: the idle hook, and for a pipe or a device the one wait, paced by
// the hook, until the read will not block; the waiting hook hears once that
// the input has to be waited for. A signal (a stop and a return, a resize)
// goes back to the idle hook: the screen may want showing again. false: an
// interrupt came.
bool Stopped(const InFile *f) { return ProcInterrupted() || (f->halt && f->halt()); }

bool AwaitData(InFile *f) {
  if (f->regular) {
    if (f->idle) f->idle();
    return true;
  }
  int wait = 0;
  bool told = false;
  for (;;) {
    Woke w = Wait(f->fd, POLLIN, wait);
    if (w == Woke::kReady) return true;
    if (w == Woke::kInterrupt || Stopped(f)) return false;
    if (!told && f->waiting) f->waiting();
    told = true;
    wait = f->idle ? f->idle() : -1;  // -1: nothing to show until data comes
  }
}

// The next block; false with *status kEnd, kError or kInterrupt when none
// came. An interrupt is seen here between any two blocks, so that no line is
// too long to be cut short.
bool Refill(InFile *f, InStatus *status) {
  if (Stopped(f)) {
    *status = InStatus::kInterrupt;
    return false;
  }
  if (f->done) {
    *status = f->error ? InStatus::kError : InStatus::kEnd;
    if (f->error) errno = f->err;
    return false;
  }
  ssize_t n;
  for (;;) {
    if (!AwaitData(f)) {
      *status = InStatus::kInterrupt;
      return false;
    }
    n = Retry([&] { return read(f->fd, f->buf, f->cap); });
    // Another reader of the same pipe was first, or standard input was left
    // non-blocking: waited for like any other.
    if (n >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) break;
  }
  if (n > 0) {
    f->beg = 0;
    f->end = (size_t)n;
    CutAtCtrlZ(f, 0);
    if (f->end > 0) return true;
    *status = InStatus::kEnd;
    return false;
  }
  if (n < 0 && errno == EINTR) {
    *status = InStatus::kInterrupt;
    return false;
  }
  f->done = true;
  if (n < 0) {
    f->error = true;
    f->err = errno;
    *status = InStatus::kError;
    return false;
  }
  *status = InStatus::kEnd;
  return false;
}

void Take(InFile *f, size_t n) {
  f->beg += n;
  f->pos += (long long)n;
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

bool InFirstRead(InFile *f) {
  InStatus status;
  bool got = Refill(f, &status);
  f->first_full = got && f->end >= kStreaming;
  if (got || status == InStatus::kEnd) return true;
  if (status == InStatus::kInterrupt) errno = EINTR;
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

long long InTell(const InFile *f) { return f->pos; }
long long InRecordAt(const InFile *f) { return f->rec_at; }
long long InFileOffset(const InFile *f, long long pos) { return f->origin + pos; }
long long InLength(const InFile *f) { return f->size; }
FileId InId(const InFile *f) { return FdId(f->fd); }
bool InIsTerminal(const InFile *f) { return f->fd >= 0 && isatty(f->fd); }

bool SameIgnoringCase(const char *a, size_t alen, const char *b, size_t blen) {
  auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
  if (alen != blen) return false;
  for (size_t i = 0; i < alen; ++i)
    if (lower((unsigned char)a[i]) != lower((unsigned char)b[i])) return false;
  return true;
}

void InSetIdle(InFile *f, int (*idle)(void)) { f->idle = idle; }
void InSetWaiting(InFile *f, void (*waiting)(void)) { f->waiting = waiting; }

// Blocks of whole records, for extraction on several threads. The file's
// buffer and the caller's blocks are all of one size and change hands, so
// that the bytes are read once, straight into the block that carries them.

namespace {

// A pipe or a device with nothing in it just now.
bool WouldWait(const InFile *f) {
  if (f->regular) return false;
  struct pollfd p = {f->fd, POLLIN, 0};
  return poll(&p, 1, 0) == 0;
}

// Where the last whole record in the buffer's first n bytes ends; 0: none.
size_t LastBoundary(const InFile *f, size_t n) {
  if (f->mode == InMode::kRecord) return n - (size_t)(n % f->reclen);
  return LastLineEnd(f->buf, 0, n);
}

// Reads until the buffer is full or the input ends; from a pipe or a device
// that would wait, what whole records there are go on at once, as they do
// on one thread. false: an interrupt or the stop came.
bool FillBlock(InFile *f, size_t room) {
  while (f->end < room && !f->done) {
    if (WouldWait(f) && LastBoundary(f, f->end) > 0) return true;
    if (!AwaitData(f) || Stopped(f)) return false;
    ssize_t n = Retry([&] { return read(f->fd, f->buf + f->end, room - f->end); });
    if (n < 0 && errno == EINTR) return false;
    if (n <= 0) {
      f->done = true;
      f->error = n < 0;
      f->err = errno;
      break;
    }
    f->end += (size_t)n;
  }
  return true;
}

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

bool InStreams(const InFile *f) {
  if (f->regular) return false;
  if (f->first_full) return true;
  int queued = 0;
  return ioctl(f->fd, FIONREAD, &queued) == 0 && (size_t)queued + (f->end - f->beg) >= kStreaming;
}

InFile *InNewOver(InMode mode, unsigned long long record_length) {
  InFile *f = (InFile *)calloc(1, sizeof(InFile));
  if (!f) return nullptr;
  f->mode = mode;
  f->reclen = f->left = record_length;
  f->fd = -1;
  f->borrowed = true;
  f->stop = LLONG_MAX;
  return f;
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

void InSetHalt(InFile *f, bool (*halt)(void)) { f->halt = halt; }

bool InSplit(InFile *f, size_t room) {
  if (!f->regular || f->done || f->partway || f->skip || !InCanCut(f)) return false;
  if (f->mode == InMode::kRecord && (f->left != f->reclen || f->reclen > room / 2)) return false;
  off_t cur = lseek(f->fd, 0, SEEK_CUR);
  if (cur < 0) return false;
  f->base = (long long)cur - (long long)(f->end - f->beg) - f->pos;
  f->split_at = f->pos;
  return true;
}

// Pieces read by position. Any thread may read one at any time: they only
// read the descriptor and the fields InSplit fixed.

namespace {

// The first line read ahead of a piece's end: most records end within it.
constexpr size_t kPeek = 64 << 10;

// Reads buf[*have, want) from the position at + *have; *eof when the file
// ends first. false when a read fails (errno).
bool ReadAt(const InFile *f, unsigned char *buf, size_t *have, size_t want, long long at, bool *eof) {
  while (*have < want) {
    off_t off = (off_t)(f->base + at + (long long)*have);
    ssize_t n = Retry([&] { return pread(f->fd, buf + *have, want - *have, off); });
    if (n < 0) return false;
    if (n == 0) {
      *eof = true;
      return true;
    }
    *have += (size_t)n;
  }
  return true;
}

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

bool InSeek(InFile *f, long long pos) {
  if (lseek(f->fd, (off_t)(f->base + pos), SEEK_SET) < 0) return false;
  f->beg = f->end = 0;
  f->pos = pos;
  f->left = f->reclen;
  f->done = f->error = f->partway = false;
  f->one_only = true;
  f->one_at = pos;
  return true;
}

}  // namespace plat
