#include "platform/infile.h"

#include <cerrno>
#include <cstdlib>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/apart.h"
#include "platform/source.h"

namespace plat {

namespace {

constexpr size_t kBlock = 1 << 20;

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

InFile *InNew(InMode mode, unsigned long long record_length) {
  InFile *f = (InFile *)AllocApart(sizeof(InFile));
  unsigned char *buf = (unsigned char *)malloc(kBlock);
  if (!f || !buf) {
    free(f);
    free(buf);
    errno = ENOMEM;
    return nullptr;
  }
  InStart(f, mode, record_length);
  f->buf = buf;
  f->cap = kBlock;
  return f;
}

namespace {

void AttachInput(InFile *f, int fd) {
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
  f->origin = f->fd_at = at > 0 ? (long long)at : 0;
  // A range reads a file opened by its name: the file begins at 0.
  f->whole = (long long)st.st_size - (f->ranged ? 0 : f->origin);
  if (f->skip_tail) {
    long long end = (long long)st.st_size - (long long)f->skip_tail;
    f->data_end = end > f->origin ? end : f->origin;
  }
  f->size = ((long long)st.st_size < f->data_end ? (long long)st.st_size : f->data_end) - f->origin;
  if (f->size < 0) f->size = 0;
}

// Of room bytes, as many as are left before the tail.
size_t BeforeTail(const InFile *f, long long at, size_t room) {
  if (f->data_end == LLONG_MAX) return room;
  long long left = f->data_end - at;
  if (left <= 0) return 0;
  return (unsigned long long)left < room ? (size_t)left : room;
}

}  // namespace

void InSetSkips(InFile *f, unsigned long long head, unsigned long long tail) {
  f->skip_head = f->head_left = head;
  f->skip_tail = tail;
}

bool InTailUnknown(const InFile *f) { return f->skip_tail > 0 && !f->regular; }

bool InSkipsFit(const InFile *f, long long *held) {
  if (f->regular && f->skip_head + f->skip_tail > (unsigned long long)(f->whole > 0 ? f->whole : 0)) {
    *held = f->whole;
    return false;
  }
  *held = f->pos;
  return f->head_left == 0;
}

void InSetRange(InFile *f, unsigned long long start, unsigned long long end) {
  f->ranged = true;
  f->start = start;
  f->finish = end;
}

namespace {

// Where the first record at or after the range's start begins, or the
// start itself and skip set when that is found by reading past a line.
bool RangeBoundary(InFile *f, int fd, unsigned long long *at) {
  // The first record begins where the head ends, and the range's start
  // is counted in the file's bytes.
  const unsigned long long head = f->skip_head;
  f->head_left = 0;
  if (f->mode == InMode::kRecord) {
    unsigned long long n = f->reclen, from = f->start > head ? f->start - head : 0;
    unsigned long long records = from / n + (from % n != 0);
    *at = records > ((unsigned long long)LLONG_MAX - head) / n ? (unsigned long long)LLONG_MAX : head + records * n;
    return true;
  }
  *at = f->start > head ? f->start : head;
  if (f->start <= head) return true;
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
  AttachInput(f, fd);
  if (f->size > f->stop) f->size = f->stop;  // what a range has to take, about
  return true;
}

void InOpenStdin(InFile *f) { AttachInput(f, 0); }

void InClose(InFile *f) {
  if (!f) return;
  if (f->fd > 0) close(f->fd);
  if (!f->borrowed) free(f->buf);
  free(f->head);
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

}  // namespace

// The next block, behind the bytes not taken yet, which move to the
// buffer's start; false with *status kEnd, kError or kInterrupt when none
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
  size_t kept = f->end - f->beg;
  memmove(f->buf, f->buf + f->beg, kept);
  f->beg = 0;
  f->end = kept;
  ssize_t n;
  for (;;) {
    if (!AwaitData(f)) {
      *status = InStatus::kInterrupt;
      return false;
    }
    size_t want = BeforeTail(f, f->fd_at, f->cap - kept);
    n = want == 0 ? 0 : Retry([&] { return read(f->fd, f->buf + kept, want); });
    // Another reader of the same pipe was first, or standard input was left
    // non-blocking: waited for like any other.
    if (n >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) break;
  }
  if (n > 0) {
    f->end = kept + (size_t)n;
    f->fd_at += n;
    return true;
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

}  // namespace

// Reads until the buffer is full or the input ends; from a pipe or a device
// that would wait, what whole records there are go on at once, as they do
// on one thread. false: an interrupt or the stop came.
bool FillBlock(InFile *f, size_t room, size_t (*boundary)(const InFile *, size_t)) {
  while (f->end < room && !f->done) {
    if (WouldWait(f) && boundary(f, f->end) > 0) return true;
    if (!AwaitData(f) || Stopped(f)) return false;
    size_t want = BeforeTail(f, f->fd_at, room - f->end);
    ssize_t n = want == 0 ? 0 : Retry([&] { return read(f->fd, f->buf + f->end, want); });
    if (n < 0 && errno == EINTR) return false;
    if (n <= 0) {
      f->done = true;
      f->error = n < 0;
      f->err = errno;
      break;
    }
    f->end += (size_t)n;
    f->fd_at += n;
  }
  return true;
}

bool InIsRegular(const InFile *f) { return f->regular; }

bool InStreams(const InFile *f) {
  if (f->regular) return false;
  if (f->first_full) return true;
  int queued = 0;
  return ioctl(f->fd, FIONREAD, &queued) == 0 && (size_t)queued + (f->end - f->beg) >= kStreaming;
}

void InSetHalt(InFile *f, bool (*halt)(void)) { f->halt = halt; }

bool InOffset(const InFile *f, long long *at) {
  off_t cur = lseek(f->fd, 0, SEEK_CUR);
  if (cur < 0) return false;
  *at = (long long)cur;
  return true;
}

// Reads buf[*have, want) from the position at + *have; *eof when the file
// ends first. false when a read fails (errno).
bool ReadAt(const InFile *f, unsigned char *buf, size_t *have, size_t want, long long at, bool *eof) {
  // The tail is as if the file ended there.
  size_t before = BeforeTail(f, f->base + at + (long long)*have, want - *have);
  bool tail = before < want - *have;
  want = *have + before;
  if (tail && *have == want) *eof = true;
  while (*have < want) {
    off_t off = (off_t)(f->base + at + (long long)*have);
    ssize_t n = Retry([&] { return pread(f->fd, buf + *have, want - *have, off); });
    if (n < 0) return false;
    if (n == 0) {
      *eof = true;
      return true;
    }
    *have += (size_t)n;
    if (tail && *have == want) *eof = true;
  }
  return true;
}

bool InSeekBytes(InFile *f, long long at) {
  if (lseek(f->fd, (off_t)at, SEEK_SET) < 0) return false;
  f->fd_at = at;
  return true;
}

}  // namespace plat
