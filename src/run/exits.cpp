#include <cerrno>
#include <cstdarg>
#include <cstdlib>

#include "platform/console.h"
#include "platform/process.h"
#include "quarnel/quarnel.h"
#include "screen/screen.h"

namespace qrn {

const char kCannotOpen[] = "Unable to open file ";
const char kCannotRead[] = "Unable to read file ";
const char kCannotWrite[] = "Unable to write file ";

namespace {

const char kBreakMessage[] = "Control-Break pressed.  Program aborting ...\n";

bool broke;  // c_break is under way: the interrupt is being answered
int exit_status = -1;  // the status the exit path ends with, for Good_bye

// An interrupt that came while the closing lines were written.
void LateBreak() { plat::ConPuts(kBreakMessage); }

// The message of a file of the job that cannot be used, in one wording;
// after the system's line, what more is known (or nullptr).
[[noreturn]] void FileFailed(int status, const char *syserr, const char *verb, const char *what,
                             const std::string &name, const char *after = nullptr) {
  Tell(syserr, " Failed to %s %s FILE %.*s\n", verb, what, Len(name), name.data());
  if (after) plat::ConPuts(after);
  ExitRun(status);
}

// A write that failed, or the emptying that the first write waited for:
// then the file is as it was, and the run is refused as at its open.
[[noreturn]] void OutputFailed(bool not_emptied) {
  if (not_emptied) CannotOpen("OUTPUT", OUTPUT_FILE);
  FileFailed(kStatusFailed, kCannotWrite, "write", "OUTPUT", OUTPUT_FILE);
}

// The output, written out and closed; a failure fails the run, unless it is
// ending for an interrupt (which may well have ended the reader too).
int CloseOutput(int status) {
  plat::OutFile *f = OUTPUT_FILE_PTR;
  if (!f) return status;
  OUTPUT_FILE_PTR = nullptr;
  // The last records flushed first: the emptying they waited for may have failed.
  const bool not_emptied = !plat::OutFlush(f) && plat::OutNotEmptied(f);
  if (plat::OutClose(f) || broke || (errno == EINTR && plat::ProcInterrupted())) return status;
  OutputFailed(not_emptied);
}

// Where standard error is the records' file, a failure is told after the
// records that came before it.
void SpeakUp() {
  if (!plat::ConShared()) return;
  if (OUTPUT_FILE_PTR) plat::OutFlush(OUTPUT_FILE_PTR);
  plat::ConUnshare();
}

}  // namespace

void Good_bye() {
  // A quiet run that did its job says nothing; any other end is told.
  if (!(QUIET && exit_status == kStatusDone)) {
    plat::ConPuts("\nQuestions or suggestions regarding QUARNEL should be directed\n");
    plat::ConPuts("to the author\n");
    plat::ConPuts("through the project's issue tracker.\n");
  }
  plat::_setcursortype(plat::kCursorNormal);
}

void RegisterExits() {
  plat::ProcAtExit(Good_bye);
  plat::ProcOnLateInterrupt(LateBreak);
}

void c_break(int) {
  broke = true;
  plat::ProcIgnoreInterrupt();
  // The records written before the interrupt go out before its message, so
  // that none follows it where both share a file; a failure is told at the
  // exit.
  if (OUTPUT_FILE_PTR) plat::OutFlush(OUTPUT_FILE_PTR);
  SpeakUp();
  screen::ProgressSync();
  plat::ConLeave();
  plat::ConPuts(kBreakMessage);
  plat::_setcursortype(plat::kCursorNormal);
  ExitRun(kStatusFailed);
}

void AnswerBreak() {
  if (!broke) c_break(0);
}

void ExitRun(int status) {
  // An interrupt after the last record still ends the run as one.
  CheckBreak();
  status = CloseOutput(status);
  // Records and messages in one file: on success the records alone.
  if (status == kStatusDone && plat::ConShared()) plat::ConSilence();
  SpeakUp();
  // Large buffers are given back now, not in the exit, where an interrupt
  // could no longer be answered while the system takes them.
  for (unsigned char **buffer : {&INPUT_REC, &OUTPUT_REC, &CONTROL_REC}) {
    free(*buffer);
    *buffer = nullptr;
  }
  CheckBreak();
  exit_status = status;
  plat::ProcExit(status);
}

namespace {

void VTell(const char *syserr, const char *fmt, va_list ap) {
  int err = errno;
  if (syserr && err == EINTR) CheckBreak();
  SpeakUp();
  screen::ProgressSync();
  plat::ConLeave();
  plat::ConVPrintf(fmt, ap);
  errno = err;
  if (syserr) plat::SysError(syserr);
}

}  // namespace

void Tell(const char *syserr, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  VTell(syserr, fmt, ap);
  va_end(ap);
}

void Fail(int status, const char *syserr, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  VTell(syserr, fmt, ap);
  va_end(ap);
  ExitRun(status);
}

void FailRecord(const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  VTell(nullptr, fmt, ap);
  va_end(ap);
  TellOutputKept();
  ExitRun(kStatusFailed);
}

void FailNoMemory(const char *what) {
  errno = ENOMEM;
  Fail(kStatusFailed, kCannotOpen, "Not enough memory to allocate %s\n", what);
}

void WriteFailed() {
  // Whatever is still buffered cannot be written either.
  int err = errno;
  plat::OutFile *f = OUTPUT_FILE_PTR;
  OUTPUT_FILE_PTR = nullptr;
  bool not_emptied = f && plat::OutNotEmptied(f);
  if (f) plat::OutClose(f);
  errno = err;
  OutputFailed(not_emptied);
}

void CannotOpen(const char *what, const std::string &name, const char *after) {
  FileFailed(kStatusRefused, kCannotOpen, "open", what, name, after);
}

void CannotRead(const char *what, const std::string &name) { FileFailed(kStatusFailed, kCannotRead, "read", what, name); }

}  // namespace qrn
