/*
 * Ends a run. The failure and break paths print their message and finish in ExitRun, which closes
 * the output file before the process exits. Before the message they bring the progress texts up to
 * date and call ConLeave.
 */
#include <cerrno>
#include <csignal>

#include "platform/process.h"
#include "quarnel/quarnel.h"

void Good_bye() {
  ConPuts("\nQuestions or suggestions regarding QUARNEL should be directed\n");
  ConPuts("to the author\n");
  ConPuts("through the project's issue tracker.\n");
  _setcursortype(CURSOR_NORMAL);
}

// The signal itself only set a flag and ignored further interrupts; this is
// the rest, run at the program's next step.
void c_break(int) {
  ProcIgnoreInterrupt();
  ProgressSync();
  ConLeave();
  ConPuts("Control-Break pressed.  Program aborting ...\n");
  _setcursortype(CURSOR_NORMAL);
  ExitRun(1);
}

void CheckBreak() {
  if (ProcInterrupted()) c_break(SIGINT);
}

void ExitRun(int status) {
  if (OUTPUT_FILE_PTR) {
    OutFile *f = OUTPUT_FILE_PTR;
    // Cleared before the close, so that another pass through here can't close the same file twice.
    OUTPUT_FILE_PTR = nullptr;
    if (!OutClose(f)) {
      ProgressSync();
      ConLeave();
      ConPuts(" Failed to write OUTPUT FILE ");
      ConWrite(OUTPUT_FILE.data(), OUTPUT_FILE.size());
      ConPuts("\n");
      SysError("Unable to write file ");
      status = 1;
    }
  }
  ProcExit(status);
}

void Fail(const char *msg, const std::string *name, const char *prefix, int status) {
  // The console calls below may change errno, so it is kept for SysError.
  int err = errno;
  ProgressSync();
  ConLeave();
  ConPuts(msg);
  if (name) ConWrite(name->data(), name->size());
  ConPuts("\n");
  errno = err;
  if (prefix) SysError(prefix);
  ExitRun(status);
}

void WriteFailed() {
  // Whatever is still buffered cannot be written either.
  OutFile *f = OUTPUT_FILE_PTR;
  // Cleared so that ExitRun, reached through Fail, doesn't close the file again.
  OUTPUT_FILE_PTR = nullptr;
  int err = errno;
  if (f) OutClose(f);
  errno = err;
  Fail(" Failed to write OUTPUT FILE ", &OUTPUT_FILE, "Unable to write file ", 1);
}

void ReadFailed(const char *what, const std::string &name) { Fail(what, &name, "Unable to read file ", 1); }
