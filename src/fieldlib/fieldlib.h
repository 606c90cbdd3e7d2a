// The field library: the line reader, blank trimming, the progress bar and
// the elapsed-time split.
#pragma once

#include <cstddef>

#include "platform/infile.h"

// Reads the next non-empty line of fp into line, without its line feed and
// followed by a NUL; *len is its stored length, 0 only at the end of input
// (or when an interrupt cut the read short). The buffer grows by half its
// capacity when the line needs more room; *size is its capacity count and
// the block holds at least *size bytes. Returns the buffer, possibly moved,
// or nullptr when it could not grow or the read failed (InError tells which).
unsigned char *getline(unsigned char *line, size_t *size, InFile *fp, size_t *len);

// Trims blanks (0x20 only) from both ends of str in place, a final line feed
// kept behind the text; a single character is never removed from the front.
// Returns the new length; the string is NUL-terminated there.
size_t DropBlanks(unsigned char *str, size_t len);

// Draws the bar on row 9 for the percentage pre: pre / 2 + 1 blocks from
// column 15, nothing below 2 %.
void UpdateScreen(int pre);

// Whole minutes and remaining seconds since the program started.
void PrintTime(long *In_Min, long *In_Sec);

// Seconds in a tick count, and the split into minutes and seconds.
long long TickSeconds(long long ticks);
void SplitTime(long long seconds, long *min, long *sec);

// A clock reading; "Processor time not available" and abnormal termination
// when there is none.
long long ReadClock();
