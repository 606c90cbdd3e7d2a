// Decimal digits read and bytes written as hex: the one parser of a number
// written in a file or on the command line, the one writer of X'..' text.
#pragma once

#include <cstddef>

namespace decode {

enum class Decimal {
  kNone,  // no digit at the front
  kOk,
  kPast,  // the value would pass the most asked for
};

// The value of the decimal digits at the front of [p, end) into *v and
// *stop at the first byte not taken. kPast as soon as the next digit would
// take the value past most (*v then the value before it, *stop at that
// digit): no value wraps, whatever most is.
Decimal ParseDecimal(const char *p, const char *end, unsigned long long most, unsigned long long *v,
                     const char **stop);

// The n bytes at s as 2n upper-case hex digits at d, no NUL; the count.
size_t WriteHex(const unsigned char *s, size_t n, char *d);

}  // namespace decode
