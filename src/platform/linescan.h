// Where a line of text ends: the first carriage return, line feed or
// Ctrl-Z (which ends the text) in a run of bytes, looked for 16 or 32
// bytes at a time where the processor can, in one pass where three memchr
// calls would read every line three times.
#pragma once

#include <cstddef>

namespace plat {

constexpr unsigned char kCtrlZ = 0x1A;

// The first CR, LF or Ctrl-Z in p[0..n), or nullptr.
const unsigned char *FindLineEnd(const unsigned char *p, size_t n);

// The ways of looking: a byte at a time, 16 bytes (SSE2), 32 bytes (AVX2).
// The fastest that the processor runs is taken by itself; a test takes
// each in turn. UseScanner is false, and changes nothing, for one that this
// build or this processor cannot run.
enum class Scanner { kGeneric, kSse2, kAvx2 };
bool UseScanner(Scanner s);
Scanner ScannerInUse();

}  // namespace plat
