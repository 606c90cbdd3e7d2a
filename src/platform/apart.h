// Memory that one thread writes record by record, while other threads
// write theirs: on cache lines that no other allocation shares, or the
// cores pass the lines back and forth and each write waits for them.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace plat {

// Two cache lines: what the processors fetch together.
constexpr size_t kApart = 128;

// n bytes or more, zeroed, on lines of their own; freed by free(). nullptr
// when memory is short.
inline void *AllocApart(size_t n) {
  size_t bytes = (n + kApart - 1) / kApart * kApart;
  if (bytes == 0) bytes = kApart;
  void *p = std::aligned_alloc(kApart, bytes);
  if (p) memset(p, 0, bytes);
  return p;
}

}  // namespace plat
