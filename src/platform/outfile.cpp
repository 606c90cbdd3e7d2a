#include "platform/outfile.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <initializer_list>
#include <new>
#include <poll.h>
#include <thread>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

#include "platform/apart.h"
#include "platform/threads.h"

namespace plat {

namespace {

constexpr size_t kBlock = kOutRoom + 2;
// Two pieces side by side hold more than kAtomic bytes (see Cut).
constexpr size_t kMaxCuts = 2 * kBlock / kAtomic + 2;

// A file emptied by a thread of its own: the system frees its old pages
// and blocks meanwhile, which takes milliseconds a hundred megabytes.
struct Emptying {
  std::thread thread;
  int err = 0;  // read once the thread is joined
};

}  // namespace

struct OutFile {
  int fd;
  bool regular;
  bool piped;  // a pipe, a socket or a device: written in pieces of whole lines
  bool is_stdout;
  bool own;     // standard output through a description of our own
  bool shared;  // a blocking pipe or device that others may hold too
  bool locked;
  int lock_fd;  // the open the lock is on
  Emptying *emptying;  // the old bytes still going: nothing is written before
  bool not_emptied;    // the emptying failed: the file is as it was
  bool grows;   // emptied by this run: its blocks are taken ahead of the writes
  bool took_room;  // blocks may lie past its end, to give back at the close
  long long at;         // the bytes written to it
  long long room_end;   // its blocks are taken up to here
  bool failed;   // a write failed: nothing more is written
  bool dropped;  // after an interrupt the reader took nothing: nothing more is written
  int err;
  unsigned char eol[2];
  size_t eol_len;
  unsigned char *buf;
  size_t len;
  size_t line_start;  // piped: where the line being built began
  size_t piece;       // piped: where the piece being gathered began
  size_t ncuts;
  size_t cuts[kMaxCuts];  // piped: where the pieces of the buffer end
};

OutFile *OutNew() {
  OutFile *f = (OutFile *)AllocApart(sizeof(OutFile));
  unsigned char *buf = (unsigned char *)malloc(kBlock);
  if (!f || !buf) {
    free(f);
    free(buf);
    errno = ENOMEM;
    return nullptr;
  }
  f->fd = -1;
  f->buf = buf;
  OutLineEnd(f, false);
  return f;
}

namespace {

// The null device takes every write whole and at once: pieces would only
// cost calls.
bool IsNullDevice(const struct stat &st) {
  struct stat null;
  return S_ISCHR(st.st_mode) && stat("/dev/null", &null) == 0 && S_ISCHR(null.st_mode) && null.st_rdev == st.st_rdev;
}

void AttachOutput(OutFile *f, int fd) {
  struct stat st;
  f->fd = fd;
  bool known = fstat(fd, &st) == 0;
  f->regular = known && S_ISREG(st.st_mode);
  f->piped = known && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode) || S_ISCHR(st.st_mode)) && !IsNullDevice(st);
  f->shared = f->piped && MayBlock(fd);
}

bool MarkFailed(OutFile *f) {
  f->failed = true;
  f->err = errno;
  return false;
}

// The file whose room past its end a signal that ends the run gives
// back; -1: none. Set only once the file is emptied, so that no emptying
// is ever undone by it.
volatile sig_atomic_t room_fd = -1;

// The blocks of the next writes, taken in steps that grow with the file.
// Appends that find their blocks allocated spare ext4 its delayed
// allocation, and the flush it starts at the last close of a file emptied
// and written again. The size stays the bytes written, so nothing past
// them is ever seen; where the system takes no such room, the writes
// simply go as they would.
constexpr long long kRoomStep = 1 << 20;
constexpr long long kMostRoomStep = 64LL << 20;
void TakeRoom(OutFile *f, size_t n) {
#ifdef FALLOC_FL_KEEP_SIZE
  const long long end = f->at + (long long)n;
  if (end <= f->room_end) return;
  const long long step = end < kRoomStep ? kRoomStep : end < kMostRoomStep ? end : kMostRoomStep;
  f->took_room = true;
  room_fd = f->fd;
  if (fallocate(f->fd, FALLOC_FL_KEEP_SIZE, f->room_end, end + step - f->room_end) != 0) {
    f->grows = false;
    return;
  }
  f->room_end = end + step;
#else
  (void)n;
  f->grows = false;
#endif
}

// What was taken past the end goes back to the file system. Only down to
// the size the file has: bytes are never taken off it here. Also when the
// file has grown past the room taken: a step that failed for want of
// space may have taken part of its room all the same (ext4 and XFS keep
// it).
void GiveBackRoom(OutFile *f) {
  struct stat st;
  if (!f->took_room || fstat(f->fd, &st) != 0) return;
  Retry([&] { return ftruncate(f->fd, st.st_size); });
}

bool Emptied(OutFile *f);

// After an interrupt a reader that takes nothing for a moment gets no more:
// what is left is dropped, in whole lines where lines are short enough to
// go out whole.
bool WritePiece(OutFile *f, const unsigned char *p, size_t n) {
  if (f->emptying && !Emptied(f)) return false;
  if (f->dropped) return true;
  if (f->grows) TakeRoom(f, n);
  Wrote w = WriteOut(f->fd, p, n, f->shared);
  if (w == Wrote::kFailed) {
    f->grows = false;
    return MarkFailed(f);
  }
  if (w == Wrote::kDropped) f->dropped = true;
  f->at += (long long)n;
  return true;
}

// Waits for the emptying to end. false (errno set) when the file could not
// be emptied: it is as it was, and nothing is written to it.
bool Emptied(OutFile *f) {
  Emptying *e = f->emptying;
  if (!e) return true;
  e->thread.join();
  f->emptying = nullptr;
  const int err = e->err;
  delete e;
  if (err != 0) {
    f->not_emptied = true;
    errno = err;
    return MarkFailed(f);
  }
  f->grows = true;
  return true;
}

// Empty, its pieces too, written or not.
void Clear(OutFile *f) { f->len = f->line_start = f->piece = f->ncuts = 0; }

// The buffer of src, in its pieces, to f's file while ok; src is empty
// after, written or not.
bool SendPieces(OutFile *f, OutFile *src, bool ok) {
  size_t from = 0;
  for (size_t i = 0; ok && i <= src->ncuts; ++i) {
    size_t to = i < src->ncuts ? src->cuts[i] : src->len;
    ok = WritePiece(f, src->buf + from, to - from);
    from = to;
  }
  Clear(src);
  return ok;
}

bool Drain(OutFile *f) {
  if (f->failed) {
    errno = f->err;
    return false;
  }
  return SendPieces(f, f, true);
}

// A line has just ended at len. On a pipe the buffer goes out in pieces of
// whole lines, each taken whole by the pipe where lines are short enough, so
// that a write cut short by an interrupt never leaves half a line behind.
void Cut(OutFile *f) {
  if (f->len - f->piece > kAtomic && f->line_start > f->piece && f->ncuts < kMaxCuts) {
    f->cuts[f->ncuts++] = f->line_start;
    f->piece = f->line_start;
  }
  f->line_start = f->len;
}

inline void Ended(OutFile *f) {
  if (f->piped) Cut(f);
}

// A line longer than the buffer, straight out with its line end. Into a
// file it goes a block at a time, and an interrupt between two takes back
// what of it was written: the file ends with the line before.
bool LongLine(OutFile *f, const unsigned char *p, size_t n) {
  if (!f->regular) return WritePiece(f, p, n) && WritePiece(f, f->eol, f->eol_len);
  if (!Emptied(f)) return false;  // the file's end is where it will be taken back to
  off_t start = lseek(f->fd, 0, SEEK_CUR);
  for (size_t at = 0; at < n && !f->dropped; at += kBlock) {
    if (ProcInterrupted()) {
      if (start >= 0) Retry([&] { return ftruncate(f->fd, start); });
      f->dropped = true;
      return true;
    }
    if (!WritePiece(f, p + at, n - at < kBlock ? n - at : kBlock)) return false;
  }
  return WritePiece(f, f->eol, f->eol_len);
}

}  // namespace

namespace {

// Non-blocking, so that no write of ours ever blocks where an interrupt
// could be missed. A FIFO without a reader gives nothing to wait on: it is
// tried again every kFifoRetryMs, in the one wait.
constexpr int kFifoRetryMs = 20;
int OpenForWriting(const char *name) {
  for (;;) {
    int fd = Retry([&] { return open(name, O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666); });
    if (fd >= 0 || errno != ENXIO) return fd;
    struct stat st;
    if (stat(name, &st) != 0 || !S_ISFIFO(st.st_mode)) {
      errno = ENXIO;
      return -1;
    }
    if (Wait(-1, 0, kFifoRetryMs) == Woke::kInterrupt) {
      errno = EINTR;
      return -1;
    }
  }
}

}  // namespace

bool OutOpen(OutFile *f, const char *name, size_t len) {
  if (memchr(name, 0, len)) {
    errno = EINVAL;
    return false;
  }
  // Not emptied here: the run has checks to pass before it may touch the file.
  int fd = OpenForWriting(name);
  if (fd < 0) return false;
  AttachOutput(f, fd);
  return true;
}

void OutOpenStdout(OutFile *f) {
  AttachOutput(f, 1);
  f->is_stdout = true;
  if (!f->shared) return;
  // A description of our own can be made non-blocking without changing the
  // one that the shell and its other children share; a socket has none.
  int own = open("/proc/self/fd/1", O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (own < 0) return;
  AttachOutput(f, own);
  f->own = true;
}

FileId OutId(const OutFile *f) { return FdId(f->fd); }
bool OutIsTerminal(const OutFile *f) { return isatty(f->fd) != 0; }

namespace {

// The run's own open of the file: a lock on it goes when the run ends, by
// any signal. Standard output's open is the shell's, and may outlive us.
int LockDescriptor(OutFile *f) {
  if (!f->is_stdout) return f->fd;
  for (int mode : {O_RDONLY, O_WRONLY}) {
    int fd = Retry([&] { return open("/proc/self/fd/1", mode | O_CLOEXEC | O_NOCTTY); });
    if (fd >= 0 || errno == EINTR) return fd;
  }
  return f->fd;  // without /proc: the shell's open, unlocked at our exit
}

}  // namespace

namespace {

// A large file is emptied by a thread of its own while the run goes on;
// the first write waits for it (Emptied). A small one is emptied at once.
constexpr long long kEmptyAside = 8 << 20;
bool EmptyAside(OutFile *f) {
  struct stat st;
  if (fstat(f->fd, &st) != 0 || st.st_size < kEmptyAside) return false;
  Emptying *e = new (std::nothrow) Emptying;
  if (!e) return false;
  const int fd = f->fd;
  // Want of memory here only leaves the emptying to this thread.
  std::new_handler exits = std::set_new_handler(nullptr);
  bool ok = false;
  try {
    ok = QuietThread(&e->thread, [e, fd] {
      if (Retry([&] { return ftruncate(fd, 0); }) != 0) e->err = errno;
    });
  } catch (const std::bad_alloc &) {
  }
  std::set_new_handler(exits);
  if (!ok) {
    delete e;
    return false;
  }
  f->emptying = e;
  return true;
}

}  // namespace

bool OutClaim(OutFile *f) {
  if (!f->regular) return true;
  int fd = LockDescriptor(f);
  if (fd < 0) return false;
  if (Retry([&] { return flock(fd, LOCK_EX | LOCK_NB); }) != 0) {
    int err = errno;
    if (fd != f->fd) close(fd);
    errno = err;
    return false;
  }
  f->lock_fd = fd;
  f->locked = true;
  // The shell has emptied standard output already, or opened it to append.
  if (f->is_stdout || EmptyAside(f)) return true;
  if (Retry([&] { return ftruncate(f->fd, 0); }) != 0) return false;
  f->grows = true;
  return true;
}

bool OutNotEmptied(const OutFile *f) { return f->not_emptied; }

void OutLineEnd(OutFile *f, bool lf_only) {
  f->eol[0] = lf_only ? '\n' : '\r';
  f->eol[1] = '\n';
  f->eol_len = lf_only ? 1 : 2;
}

bool OutPut(OutFile *f, const unsigned char *p, size_t n) {
  if (n > kBlock - f->len) {
    if (!Drain(f)) return false;
    if (n > kBlock) return WritePiece(f, p, n);
  }
  memcpy(f->buf + f->len, p, n);
  f->len += n;
  return true;
}

bool OutLine(OutFile *f, const unsigned char *p, size_t n) {
  if (n + 2 > kBlock - f->len && !Drain(f)) return false;
  if (n + 2 > kBlock - f->len) return LongLine(f, p, n);
  unsigned char *d = f->buf + f->len;
  memcpy(d, p, n);
  memcpy(d + n, f->eol, 2);
  f->len += n + f->eol_len;
  Ended(f);
  return true;
}

namespace {

// Apart from the record's own path, which is then short enough to be
// built into its callers.
[[gnu::noinline]] unsigned char *ReserveAfterDrain(OutFile *f) { return Drain(f) ? f->buf + f->len : nullptr; }
[[gnu::noinline]] void CutAfterEnd(OutFile *f) { Cut(f); }

}  // namespace

unsigned char *OutReserve(OutFile *f, size_t n) {
  if (n + 2 > kBlock - f->len) [[unlikely]]
    return ReserveAfterDrain(f);
  return f->buf + f->len;
}

void OutEnd(OutFile *f, size_t len) {
  unsigned char *d = f->buf + f->len;
  memcpy(d + len, f->eol, 2);  // the room reserved holds both bytes
  f->len += len + f->eol_len;
  if (f->piped) [[unlikely]]
    CutAfterEnd(f);
}

bool OutFlush(OutFile *f) { return Drain(f); }

bool OutClose(OutFile *f) {
  Emptied(f);  // never closed, nor freed, while its thread empties it
  bool ok = Drain(f);
  int err = errno;
  GiveBackRoom(f);
  if (room_fd == f->fd) room_fd = -1;
  if (f->locked && f->lock_fd == f->fd) flock(f->fd, LOCK_UN);  // a shell may hold standard output open after us
  if (f->locked && f->lock_fd != f->fd) close(f->lock_fd);
  if ((!f->is_stdout || f->own) && f->fd >= 0 && close(f->fd) != 0 && ok) {
    ok = false;
    err = errno;
  }
  free(f->buf);
  free(f);
  errno = err;
  return ok;
}

void OutGiveBackAsync() {
  const int fd = room_fd;
  struct stat st;
  if (fd >= 0 && fstat(fd, &st) == 0) (void)ftruncate(fd, st.st_size);
}

OutFile *OutNewBlock(const OutFile *like) {
  OutFile *f = OutNew();
  if (!f) return nullptr;
  f->regular = like->regular;
  f->piped = like->piped;
  memcpy(f->eol, like->eol, sizeof f->eol);
  f->eol_len = like->eol_len;
  return f;
}

size_t OutLeft(const OutFile *f) { return kBlock - f->len; }
size_t OutHeld(const OutFile *f) { return f->len; }

bool OutWriteBlock(OutFile *f, OutFile *block) { return SendPieces(f, block, Drain(f)); }

namespace {

void Forget(OutFile *const *blocks, size_t n) {
  for (size_t i = 0; i < n; ++i) Clear(blocks[i]);
}

// All of iov, over the calls it takes; false (errno set) on failure.
bool WriteAll(int fd, struct iovec *iov, int count) {
  while (count > 0) {
    ssize_t w = writev(fd, iov, count);
    if (w < 0 && errno == EINTR) continue;  // a stop, a resize, or the interrupt: as WriteOut
    if (w < 0) return false;
    if (w == 0) {
      errno = ENOSPC;  // nothing taken and no reason given: it will not get better
      return false;
    }
    for (; count > 0 && (size_t)w >= iov->iov_len; --count, ++iov) w -= (ssize_t)iov->iov_len;
    if (count > 0) {
      iov->iov_base = (char *)iov->iov_base + w;
      iov->iov_len -= (size_t)w;
    }
  }
  return true;
}

}  // namespace

bool OutWriteBlocks(OutFile *f, OutFile *const *blocks, size_t n) {
  // Lines whole on a pipe, and the one rule of a late write, as ever.
  if (f->piped || n > kMostGathered || ProcInterrupted()) {
    bool ok = true;
    for (size_t i = 0; i < n; ++i) ok = ok && OutWriteBlock(f, blocks[i]);
    Forget(blocks, n);
    return ok;
  }
  if (!Drain(f)) {
    Forget(blocks, n);
    return false;
  }
  struct iovec iov[kMostGathered];
  int count = 0;
  size_t bytes = 0;
  for (size_t i = 0; i < n; ++i) {
    if (blocks[i]->len > 0) iov[count++] = {blocks[i]->buf, blocks[i]->len};
    bytes += blocks[i]->len;
  }
  Forget(blocks, n);
  if (f->grows) TakeRoom(f, bytes);
  if (!WriteAll(f->fd, iov, count)) {
    f->grows = false;
    return MarkFailed(f);
  }
  f->at += (long long)bytes;
  return true;
}

}  // namespace plat
