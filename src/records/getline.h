// The line reader: the next record of an input, in a buffer that grows.
#pragma once

#include <cstddef>

#include "records/records.h"

namespace records {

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
// kBadFrame with records::InFrameFault telling what.
// With Longer::kRefuse a line of limit bytes or more gives kTooLong, and
// nothing of it past the limit is read.
unsigned char *getline(unsigned char *line, size_t *size, plat::InFile *fp, size_t limit, size_t *len, Got *got,
                       Longer longer = Longer::kCut);

}  // namespace records
