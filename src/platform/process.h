// Process control: exit handlers, the one exit, abnormal end, signals.
#pragma once

#include <cstddef>

// Handlers run last registered first, once, by ProcExit.
void ProcAtExit(void (*fn)(void));

// Run the exit handlers, put the terminal back as it was, end with status.
[[noreturn]] void ProcExit(int status);

// "Abnormal program termination" on standard error, status 3; no handlers
// run and nothing buffered is written out, but the terminal is put back.
[[noreturn]] void ProcAbort();

// The interrupt signal only sets a flag (and ignores any further one); the
// program acts on it at its next step.
void ProcCatchInterrupt();
void ProcIgnoreInterrupt();
extern volatile int PROC_INTERRUPTED;
inline bool ProcInterrupted() { return PROC_INTERRUPTED != 0; }

// Writes all n bytes, again after an interrupted or short write; false
// (errno set) when a write fails.
bool WriteFully(int fd, const void *p, size_t n);

// A perror-style line on standard error: prefix, ": ", the text of errno.
// Anything waiting for standard output reaches the terminal first.
void SysError(const char *prefix);

// For tests: forget the interrupt flag and the registered handlers.
void ProcResetForTest();
