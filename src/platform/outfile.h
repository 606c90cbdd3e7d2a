// Output files in text mode: a line feed is written as carriage return and
// line feed. Writes gather in one large buffer; every write to the file is
// checked, and after a failure nothing more is written.
#pragma once

#include <cstddef>

struct OutFile;

// Creates or empties the file. A name holding a NUL cannot be opened
// (EINVAL). nullptr and errno on failure.
OutFile *OutOpen(const char *name, size_t len);

// The bytes, then a line end: a carriage return and a line feed. The bytes
// hold no line feed (a record never does). false (errno set) once writing
// has failed.
bool OutLine(OutFile *f, const unsigned char *p, size_t n);

// For building a line in place: room for n bytes (n at most OUT_ROOM) at
// the end of the buffer, written out first if need be; nullptr (errno set)
// once writing has failed. OutEnd then takes the first len bytes as a line
// and puts the line end behind them.
const size_t OUT_ROOM = (1 << 20) - 2;
unsigned char *OutReserve(OutFile *f, size_t n);
void OutEnd(OutFile *f, size_t len);

bool OutFlush(OutFile *f);
// Flushes and closes; false (errno set) if either failed. Frees f.
bool OutClose(OutFile *f);
