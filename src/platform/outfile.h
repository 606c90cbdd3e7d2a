// Output files: lines gathered in one large buffer, each ended by a carriage
// return and a line feed (or a line feed alone). Every write to the file is
// checked, and after a failure nothing more is written.
#pragma once

#include <cstddef>

#include "platform/calls.h"

namespace plat {

struct OutFile;

// A file to write and its buffer, allocated before anything is opened;
// nullptr when memory is short.
OutFile *OutNew();

// Opens the name for writing without emptying it or creating more than an
// empty file. A name holding a NUL cannot be opened (EINVAL). An open that
// waits (a FIFO without a reader) goes on after a stop or a resize and ends
// at an interrupt (EINTR). false and errno on failure.
bool OutOpen(OutFile *f, const char *name, size_t len);
// Standard output as the file.
void OutOpenStdout(OutFile *f);
FileId OutId(const OutFile *f);
bool OutIsTerminal(const OutFile *f);
// Takes the file for this run: a regular file is locked against other runs
// (EWOULDBLOCK when one holds it) and then emptied. The lock is on the run's
// own open of the file, standard output's too, so that it ends with the
// process however that ends. A large file is emptied while the run goes on,
// and nothing is written to it before it is empty.
bool OutClaim(OutFile *f);
// Whether the emptying failed, found by the write that waited for it: the
// file is as it was.
bool OutNotEmptied(const OutFile *f);

void OutLineEnd(OutFile *f, bool lf_only);

// The bytes, then a line end; the bytes are a whole line. false (errno set)
// once writing has failed.
bool OutLine(OutFile *f, const unsigned char *p, size_t n);
// Bytes of a line still to be ended by OutLine.
bool OutPut(OutFile *f, const unsigned char *p, size_t n);

// For building a line in place: room for n bytes (n at most kOutRoom) at
// the end of the buffer, written out first if need be; nullptr (errno set)
// once writing has failed. OutEnd then takes the first len bytes as a line
// and puts the line end behind them.
constexpr size_t kOutRoom = (1 << 20) - 2;
unsigned char *OutReserve(OutFile *f, size_t n);
void OutEnd(OutFile *f, size_t len);

bool OutFlush(OutFile *f);
// Flushes and closes; false (errno set) if either failed. Frees f. After an
// interrupt, a pipe whose reader takes nothing for a moment gets no more:
// the records still buffered are dropped, whole.
bool OutClose(OutFile *f);
// For a signal that ends the process: the room taken past the output's
// end given back, by calls safe in a signal handler.
void OutGiveBackAsync();

// A block of lines in memory, built with OutReserve and OutEnd (never past
// OutLeft) by another thread, then written by OutWriteBlock to the file it
// was made like, in the pieces that file takes: lines whole on a pipe.
OutFile *OutNewBlock(const OutFile *like);
size_t OutLeft(const OutFile *f);  // bytes OutReserve can give without writing
size_t OutHeld(const OutFile *f);  // bytes held
// Writes out what f holds, then the block, which is empty afterwards.
bool OutWriteBlock(OutFile *f, OutFile *block);
// The same for blocks side by side, at most kMostGathered: into a file in
// one call, which the file system takes at less cost a byte than the same
// bytes in smaller writes.
constexpr size_t kMostGathered = 16;
bool OutWriteBlocks(OutFile *f, OutFile *const *blocks, size_t n);

}  // namespace plat
