#include "platform/process.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <unistd.h>

#include "platform/console.h"
#include "platform/keyboard.h"

namespace {

void (*HANDLERS[8])(void);
int NHANDLERS;

void OnInterrupt(int) {
  int saved = errno;
  signal(SIGINT, SIG_IGN);
  PROC_INTERRUPTED = 1;
  errno = saved;
}

// A signal that ends the process must not leave the terminal without echo
// or without a cursor.
void OnFatal(int sig) {
  ConRestoreAsync();
  KbdRestoreAsync();
  signal(sig, SIG_DFL);
  raise(sig);
}

// Ctrl-Z: the shell gets the terminal as it was, and on return (fg) the
// program takes up its own settings again and repaints its screen.
void OnStop(int) {
  int saved = errno;
  ConRestoreAsync();
  KbdRestoreAsync();
  signal(SIGTSTP, SIG_DFL);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &stop, nullptr);  // blocked while its handler runs
  raise(SIGTSTP);  // stopped here until continued
  struct sigaction sa;
  memset(&sa, 0, sizeof sa);
  sa.sa_handler = OnStop;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGTSTP, &sa, nullptr);
  KbdResumeAsync();
  ConResumeAsync();
  errno = saved;
}

void PutBack() {
  ConShutdown();
  KbdRestore();
}

}  // namespace

// sig_atomic_t is an int on every system this runs on.
volatile int PROC_INTERRUPTED;

bool WriteFully(int fd, const void *p, size_t n) {
  const char *q = (const char *)p;
  while (n > 0) {
    ssize_t w = write(fd, q, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (w == 0) {  // nothing taken and no reason given: it will not get better
      errno = ENOSPC;
      return false;
    }
    q += w;
    n -= (size_t)w;
  }
  return true;
}

void ProcAtExit(void (*fn)(void)) {
  if (NHANDLERS < (int)(sizeof HANDLERS / sizeof HANDLERS[0])) HANDLERS[NHANDLERS++] = fn;
}

void ProcExit(int status) {
  ConLeave();
  while (NHANDLERS > 0) HANDLERS[--NHANDLERS]();
  PutBack();
  _exit(status);
}

void ProcAbort() {
  PutBack();
  static const char line[] = "Abnormal program termination\n";
  WriteFully(2, line, sizeof line - 1);
  _exit(3);
}

void ProcCatchInterrupt() {
  struct sigaction sa;
  memset(&sa, 0, sizeof sa);
  sa.sa_handler = OnInterrupt;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no SA_RESTART: a blocked read returns and the flag is seen
  sigaction(SIGINT, &sa, nullptr);

  struct sigaction old;
  if (sigaction(SIGTSTP, nullptr, &old) == 0 && old.sa_handler == SIG_DFL) {
    sa.sa_handler = OnStop;
    sigaction(SIGTSTP, &sa, nullptr);
  }

  sa.sa_handler = OnFatal;
  sa.sa_flags = SA_RESETHAND;
  static const int FATAL[] = {SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};
  for (int sig : FATAL) {
    if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    sigaction(sig, &sa, nullptr);
  }
}

void ProcIgnoreInterrupt() { signal(SIGINT, SIG_IGN); }


void SysError(const char *prefix) {
  int err = errno;
  ConLeave();
  const char *text = strerror(err);
  WriteFully(2, prefix, strlen(prefix));
  WriteFully(2, ": ", 2);
  WriteFully(2, text, strlen(text));
  WriteFully(2, "\n", 1);
  errno = err;
}

void ProcResetForTest() {
  PROC_INTERRUPTED = 0;
  NHANDLERS = 0;
}
