#include "platform/calls.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/clock.h"

namespace plat {

std::atomic<int> PROC_INTERRUPTED;

int ProcLateWait() {
  static const long long until = ClockMillis() + 100;
  long long left = until - ClockMillis();
  return left > 0 ? (int)left : 0;
}

namespace {

int wake[2] = {-1, -1};

// Room for a write after an interrupt, while the time after it lasts; no
// interrupt wakes this wait, since no further one comes.
bool LateRoom(int fd) {
  for (;;) {
    int ms = ProcLateWait();
    struct pollfd p = {fd, POLLOUT, 0};
    int r = poll(&p, 1, ms);
    if (r > 0) return true;
    if (r == 0 || errno != EINTR) return r != 0;
  }
}

}  // namespace

void MakeWakePipe() {
  if (wake[0] < 0 && pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) wake[0] = wake[1] = -1;
}

void WakeOnInterrupt() {
  // Left unread: every wait from now on ends at once. A full pipe has a
  // byte in it already.
  if (wake[1] >= 0) (void)!write(wake[1], "", 1);
}

void ForgetInterruptForTest() {
  char b[64];
  while (wake[0] >= 0 && read(wake[0], b, sizeof b) > 0) {
  }
  PROC_INTERRUPTED = 0;
}

Woke Wait(int fd, short events, int ms) {
  if (ProcInterrupted()) return Woke::kInterrupt;
  struct pollfd p[2] = {{fd, events, 0}, {wake[0], POLLIN, 0}};
  int r = poll(p, wake[0] >= 0 ? 2 : 1, ms);
  if (ProcInterrupted() || (r > 0 && p[1].revents)) return Woke::kInterrupt;
  if (r > 0 || (r < 0 && errno != EINTR)) return Woke::kReady;  // the call will say what is wrong
  return Woke::kTimeout;
}

bool MayBlock(int fd) {
  struct stat st;
  int flags = fcntl(fd, F_GETFL);
  return flags >= 0 && !(flags & O_NONBLOCK) && fstat(fd, &st) == 0 && !S_ISREG(st.st_mode);
}

Wrote WriteOut(int fd, const void *p, size_t n, bool shared) {
  const char *q = (const char *)p;
  while (n > 0) {
    bool late = ProcInterrupted();
    if (late && !LateRoom(fd)) return Wrote::kDropped;
    if (!late && shared && Wait(fd, POLLOUT, -1) != Woke::kReady) continue;
    ssize_t w = write(fd, q, (late || shared) && n > kAtomic ? kAtomic : n);
    if (w > 0) {
      q += w;
      n -= (size_t)w;
      continue;
    }
    if (w < 0 && errno == EINTR) continue;  // a stop, a resize, or the interrupt: see above
    if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // Full: late, the next round waits as long as the time allows.
      if (!late) Wait(fd, POLLOUT, -1);
      continue;
    }
    if (w == 0) errno = ENOSPC;  // nothing taken and no reason given: it will not get better
    return Wrote::kFailed;
  }
  return Wrote::kAll;
}

bool InForeground(int fd) {
  pid_t group = tcgetpgrp(fd);
  return group >= 0 && group == getpgrp();
}

namespace {
FileId IdOf(const struct stat &st) {
  FileId id;
  id.dev = (unsigned long long)st.st_dev;
  id.ino = (unsigned long long)st.st_ino;
  id.size = (long long)st.st_size;
  id.mtime_sec = (long long)st.st_mtim.tv_sec;
  id.mtime_nsec = (long long)st.st_mtim.tv_nsec;
  id.known = true;
  id.device = S_ISCHR(st.st_mode);
  return id;
}
}  // namespace

FileId FdId(int fd) {
  struct stat st;
  return fstat(fd, &st) == 0 ? IdOf(st) : FileId();
}

FileId NameId(const char *name) {
  struct stat st;
  return stat(name, &st) == 0 ? IdOf(st) : FileId();
}

}  // namespace plat
