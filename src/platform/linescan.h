// Where a line of text ends: the first carriage return or line feed in a
// run of bytes, looked for 16 or 32 bytes at a time where the processor
// can, in one pass where two memchr calls would read every line twice.
#pragma once

#include <cstddef>

namespace plat {

// The first CR or LF in p[0..n), or nullptr.
const unsigned char *FindLineEnd(const unsigned char *p, size_t n);

// The ways of looking: a byte at a time, 16 bytes (SSE2), 32 bytes (AVX2).
// The fastest that the processor runs is taken by itself; a test takes
// each in turn. UseScanner is false, and changes nothing, for one that this
// build or this processor cannot run.
enum class Scanner { kGeneric, kSse2, kAvx2 };
bool UseScanner(Scanner s);
Scanner ScannerInUse();

}  // namespace plat
