// The life of the process: the standard descriptors held, the signals
// given their meaning, the exit handlers, the one exit and the abnormal end.
#pragma once

#include "platform/calls.h"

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

// The message as any other, then "Abnormal program termination" on standard
// error, status 3; no handlers run and nothing buffered is written out, but
// the terminal is put back.
[[noreturn]] void ProcAbort(const char *message);

// Further interrupts are ignored: this one is being answered.
void ProcIgnoreInterrupt();

// For tests: forget the interrupt and the registered handlers.
void ProcResetForTest();

}  // namespace plat
