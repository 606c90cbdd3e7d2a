// The field library: the line reader, blank trimming, the progress bar and
// the elapsed-time split.
#pragma once

#include <cstddef>

#include "platform/infile.h"

namespace fld {

enum class Got { kLine, kEnd, kInterrupt, kNoMemory, kReadError, kBadFrame, kTooLong };

// What becomes of a line longer than the limit: cut there, the rest read
// past, or refused as soon as it reaches the limit (kTooLong).
enum class Longer { kCut, kRefuse };

// Reads the next non-empty line (or record; an empty record behind a
// descriptor word is a record too) of fp into line, without its
// line end and followed by a NUL. Of a line longer than limit bytes only the
// first limit are stored and the rest is read past; *len is the stored
// length. The buffer grows by half its capacity when the line needs more
// room; *size is its capacity count and the block holds at least *size
// bytes. Returns the buffer, possibly moved (nullptr only with kNoMemory,
// the old block then gone); *got tells what came, kReadError with errno,
// kBadFrame with plat::InFrameFault telling what.
// With Longer::kRefuse a line of limit bytes or more gives kTooLong, and
// nothing of it past the limit is read.
unsigned char *getline(unsigned char *line, size_t *size, plat::InFile *fp, size_t limit, size_t *len, Got *got,
                       Longer longer = Longer::kCut);

// Trims blanks (0x20 only) from both ends of str in place, a final line feed
// kept behind the text; a single character is never removed from the front.
// Returns the new length; the string is NUL-terminated there.
size_t DropBlanks(unsigned char *str, size_t len);

// Draws the bar on its row for the percentage pre: pre / 2 + 1 blocks from
// the frame's inner left column, nothing below 2 %.
void UpdateScreen(int pre);

// Whole minutes and remaining seconds since the program started; it prints
// nothing, the fast-mode summary does.
void PrintTime(long *In_Min, long *In_Sec);

// Seconds in a tick count, and the split into minutes and seconds.
long long TickSeconds(long long ticks);
void SplitTime(long long seconds, long *min, long *sec);

// A clock reading; "Processor time not available" and abnormal termination
// when there is none.
long long ReadClock();

}  // namespace fld
