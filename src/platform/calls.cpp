#include "platform/calls.h"

#include <sys/stat.h>
#include <unistd.h>

#include "platform/clock.h"

namespace plat {

volatile sig_atomic_t PROC_INTERRUPTED;

int ProcLateWait() {
  static const long long until = ClockMillis() + 100;
  long long left = until - ClockMillis();
  return left > 0 ? (int)left : 0;
}

bool WriteFully(int fd, const void *p, size_t n) {
  const char *q = (const char *)p;
  while (n > 0) {
    ssize_t w = Retry([&] { return write(fd, q, n); });
    if (w < 0) return false;
    if (w == 0) {  // nothing taken and no reason given: it will not get better
      errno = ENOSPC;
      return false;
    }
    q += w;
    n -= (size_t)w;
  }
  return true;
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
