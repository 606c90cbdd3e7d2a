// Process control: the standard descriptors, signals, exit handlers, the
// one exit and the abnormal end.
#pragma once

#include <cerrno>
#include <cstddef>

namespace plat {

// Descriptors 0, 1 and 2 held (opened on /dev/null where closed), and every
// signal given its meaning: an interrupt sets a flag and is answered by the
// program at its next step; a stop hands the terminal back and a return takes
// it up again; a resize asks for a repaint; a broken pipe and a file too large
// come back as write errors; every other signal that ends the process puts
// the terminal back first.
void ProcStart();
// Whether descriptor fd (0, 1 or 2) was closed when the program started.
bool ProcWasClosed(int fd);

// Handlers run last registered first, once, by ProcExit.
void ProcAtExit(void (*fn)(void));
// Run after the exit handlers when an interrupt came that nobody answered
// (ProcIgnoreInterrupt); the status then becomes 1.
void ProcOnLateInterrupt(void (*fn)(void));

// Run the exit handlers, put the terminal back as it was, end with status.
[[noreturn]] void ProcExit(int status);

// "Abnormal program termination" on standard error, status 3; no handlers
// run and nothing buffered is written out, but the terminal is put back.
[[noreturn]] void ProcAbort();

extern volatile int PROC_INTERRUPTED;
inline bool ProcInterrupted() { return PROC_INTERRUPTED != 0; }
// Further interrupts are ignored: this one is being answered.
void ProcIgnoreInterrupt();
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
  bool known = false;
  bool device = false;  // a character device: a terminal, /dev/null
};
FileId FdId(int fd);
FileId NameId(const char *name);  // the file the name leads to, if any
inline bool SameFile(FileId a, FileId b) { return a.known && b.known && a.dev == b.dev && a.ino == b.ino; }

// For tests: forget the interrupt and the registered handlers.
void ProcResetForTest();

}  // namespace plat
