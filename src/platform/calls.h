// The calls every part of the platform makes to the system: a call made
// again after a signal, a write of every byte, the interrupt flag, and what
// a descriptor is open on. Files and the keyboard need these, not the life
// of the process.
#pragma once

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstddef>

namespace plat {

// Set by the interrupt's handler, read everywhere: atomic, for threads that
// take no signal read it too (lock-free, so a handler may set it).
extern std::atomic<int> PROC_INTERRUPTED;
static_assert(std::atomic<int>::is_always_lock_free, "a signal handler may only set a lock-free atomic");
inline bool ProcInterrupted() { return PROC_INTERRUPTED.load(std::memory_order_relaxed) != 0; }

// Once an interrupt came, no further one wakes a write that blocks: the
// milliseconds left (of 100 from the first ask) that any stream that takes
// nothing may still be waited for.
int ProcLateWait();

// The one wait that every call that may block goes through first. It ends
// when fd is ready for events (kReady; a fd below 0 never is), when ms have
// passed or another signal came (kTimeout: look again), or at an interrupt
// (kInterrupt). An interrupt is never missed: its handler also writes a
// byte to a pipe that the wait watches, so one that comes between the look
// at the flag and the wait ends the wait at once.
enum class Woke { kReady, kTimeout, kInterrupt };
Woke Wait(int fd, short events, int ms);
// The pipe the handler writes to; made by ProcStart, after descriptors 0 to
// 2 are held. WakeOnInterrupt is for the handler alone.
void MakeWakePipe();
void WakeOnInterrupt();
// For tests: the interrupt forgotten, its byte taken out of the pipe.
void ForgetInterruptForTest();

// A pipe takes a write of at most this many bytes whole or not at all.
constexpr size_t kAtomic = 4096;

// Writes n bytes to fd, waiting for room in the one wait. shared: fd is a
// blocking pipe, terminal or device that others may hold too; each write
// then waits for room first and takes at most kAtomic bytes, so that it
// never blocks in the write itself, where an interrupt could be missed.
// After an interrupt the one rule of a late write holds: room is waited for
// only while the time after the interrupt lasts, in pieces of at most
// kAtomic bytes, and what the stream does not take by then is dropped
// (kDropped), in whole pieces.
enum class Wrote { kAll, kDropped, kFailed };
Wrote WriteOut(int fd, const void *p, size_t n, bool shared);
// Whether fd is a pipe, terminal or device whose writes may block (not
// O_NONBLOCK); for WriteOut.
bool MayBlock(int fd);

// Calls fn again while a signal other than an interrupt cut it short (a
// stop, a resize); after an interrupt it gives fn's failure, errno EINTR.
template <class Call>
auto Retry(Call fn) -> decltype(fn()) {
  for (;;) {
    auto r = fn();
    if (r >= 0 || errno != EINTR || ProcInterrupted()) return r;
  }
}


// Whether fd is a terminal whose foreground is this process's group: only
// then may its modes be changed or a screen be drawn on it (a job in the
// background that changes them is stopped, and draws over the shell's).
// Safe in a signal handler.
bool InForeground(int fd);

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
