// The calls every part of the platform makes to the system: a call made
// again after a signal, a write of every byte, the interrupt flag, and what
// a descriptor is open on. Files and the keyboard need these, not the life
// of the process.
#pragma once

#include <cerrno>
#include <csignal>
#include <cstddef>

namespace plat {

// Set by the interrupt's handler, read everywhere.
extern volatile sig_atomic_t PROC_INTERRUPTED;
inline bool ProcInterrupted() { return PROC_INTERRUPTED != 0; }

// Once an interrupt came, no further one wakes a write that blocks: the
// milliseconds left (of 100 from the first ask) that any stream that takes
// nothing may still be waited for.
int ProcLateWait();

// Calls fn again while a signal other than an interrupt cut it short (a
// stop, a resize); after an interrupt it gives fn's failure, errno EINTR.
template <class Call>
auto Retry(Call fn) -> decltype(fn()) {
  for (;;) {
    auto r = fn();
    if (r >= 0 || errno != EINTR || ProcInterrupted()) return r;
  }
}

// Writes all n bytes; false (errno set) when a write fails, EINTR when an
// interrupt stopped it.
bool WriteFully(int fd, const void *p, size_t n);

// What a descriptor is open on, to tell one file under two names.
struct FileId {
  unsigned long long dev = 0, ino = 0;
  long long size = 0, mtime_sec = 0, mtime_nsec = 0;
  bool known = false;
  bool device = false;  // a character device: a terminal, /dev/null
};
FileId FdId(int fd);
FileId NameId(const char *name);  // the file the name leads to, if any
// One file: the same device and inode, or, since an overlay mount shows a
// file of its upper layer on a device of its own, the same inode number,
// size and time of change to the nanosecond.
inline bool SameFile(FileId a, FileId b) {
  if (!a.known || !b.known || a.ino != b.ino) return false;
  return a.dev == b.dev || (a.size == b.size && a.mtime_sec == b.mtime_sec && a.mtime_nsec == b.mtime_nsec);
}

}  // namespace plat
