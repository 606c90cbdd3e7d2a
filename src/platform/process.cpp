#include "platform/process.h"

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/outfile.h"
#include "platform/status.h"

#if defined(__SANITIZE_ADDRESS__)
#define QUARNEL_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUARNEL_ASAN 1
#endif
#endif

namespace plat {

namespace {

void (*handlers[8])(void);
int nhandlers;
void (*late_interrupt)(void);
bool answered;

void OnInterrupt(int) {
  int saved = errno;
  signal(SIGINT, SIG_IGN);
  PROC_INTERRUPTED = 1;
  WakeOnInterrupt();
  errno = saved;
}

// A signal that ends the process must not leave the terminal without echo,
// without a cursor or in our colours, nor the disk with room taken past the
// output's end.
void OnFatal(int sig) {
  ConRestoreAsync();
  KbdRestoreAsync();
  OutGiveBackAsync();
  signal(sig, SIG_DFL);
  raise(sig);  // delivered with its own action once this handler returns
}

// Ctrl-Z: the shell gets the terminal as it was, and on return (fg) the
// program takes up its own settings again and repaints its screen.
void OnStop(int);

void Install(int sig, void (*fn)(int), int flags) {
  struct sigaction sa;
  memset(&sa, 0, sizeof sa);
  sa.sa_handler = fn;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = flags;
  sigaction(sig, &sa, nullptr);
}

void OnStop(int) {
  int saved = errno;
  ConRestoreAsync();
  KbdRestoreAsync();
  signal(SIGTSTP, SIG_DFL);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &stop, nullptr);  // blocked while its handler runs
  raise(SIGTSTP);                            // stopped here until continued
  Install(SIGTSTP, OnStop, SA_RESTART);      // OnContinue has taken up the terminal, or not
  errno = saved;
}

// A return: by fg the terminal is ours again, and the program takes up its
// own settings and repaints its screen; by bg it is the shell's, and stays
// as the shell has it until a later fg.
void OnContinue(int) {
  int saved = errno;
  ConResumeAsync();
  KbdResumeAsync();  // keys typed during the run must not show
  errno = saved;
}

void OnResize(int) {
  int saved = errno;
  ConResizedAsync();
  errno = saved;
}

bool Disposition(int sig, void (*fn)(int)) {
  struct sigaction old;
  return sigaction(sig, nullptr, &old) == 0 && old.sa_handler == fn;
}

// Signals whose default action ends the process and that mean nothing more
// here: the terminal is put back, then they do what they would have done.
// The faults stay with the address sanitizer where it runs: it reports them.
const int kFatal[] = {
    SIGHUP, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU,
    SIGIO,  SIGPWR,  SIGSYS,  SIGTRAP, SIGABRT, SIGSTKFLT,
#ifndef QUARNEL_ASAN
    SIGSEGV, SIGBUS, SIGFPE, SIGILL,
#endif
};

bool was_closed[3];

void HoldStandardDescriptors() {
  // A closed one would be taken by the next file opened: records would land
  // in a message stream, or messages in the output.
  for (int fd = 0; fd <= 2; ++fd) {
    was_closed[fd] = fcntl(fd, F_GETFD) < 0 && errno == EBADF;
    if (was_closed[fd]) open("/dev/null", O_RDWR);
  }
}

void PutBack() {
  ConShutdown();
  KbdRestore();
}

}  // namespace

void ProcStart() {
  HoldStandardDescriptors();
  MakeWakePipe();
  // No SA_RESTART: a blocked call returns and the flag is seen. A job
  // started with interrupts ignored (in the background) keeps them so.
  if (!Disposition(SIGINT, SIG_IGN)) Install(SIGINT, OnInterrupt, 0);
  if (Disposition(SIGTSTP, SIG_DFL)) Install(SIGTSTP, OnStop, SA_RESTART);
  Install(SIGWINCH, OnResize, SA_RESTART);
  Install(SIGCONT, OnContinue, SA_RESTART);
  signal(SIGPIPE, SIG_IGN);  // a reader gone is a write error
  signal(SIGXFSZ, SIG_IGN);  // so is a file-size limit
  for (int sig : kFatal)
    if (!Disposition(sig, SIG_IGN)) Install(sig, OnFatal, SA_RESETHAND);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig)
    if (!Disposition(sig, SIG_IGN)) Install(sig, OnFatal, SA_RESETHAND);
}

bool ProcWasClosed(int fd) { return fd >= 0 && fd <= 2 && was_closed[fd]; }

void ProcAtExit(void (*fn)(void)) {
  if (nhandlers < (int)(sizeof handlers / sizeof handlers[0])) handlers[nhandlers++] = fn;
}

void ProcOnLateInterrupt(void (*fn)(void)) { late_interrupt = fn; }

void ProcIgnoreInterrupt() {
  signal(SIGINT, SIG_IGN);
  answered = true;
}

void ProcExit(int status) {
  ConLeave();
  while (nhandlers > 0) handlers[--nhandlers]();
  if (PROC_INTERRUPTED && !answered && late_interrupt) {
    ProcIgnoreInterrupt();
    late_interrupt();
    status = kStatusFailed;
  }
  PutBack();
  _exit(status);
}

void ProcAbort(const char *message) {
  ConLeave();
  ConPuts(message);
  PutBack();
  static const char line[] = "Abnormal program termination\n";
  WriteOut(2, line, sizeof line - 1, MayBlock(2));
  _exit(kStatusAbnormal);
}

void ProcResetForTest() {
  ForgetInterruptForTest();
  nhandlers = 0;
  answered = false;
  late_interrupt = nullptr;
}

}  // namespace plat
