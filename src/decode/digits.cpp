/*
 * Reads bounded decimal numbers and writes bytes as hex, in two independent functions without
 * shared state.
 */
#include "decode/digits.h"

namespace decode {

Decimal ParseDecimal(const char *p, const char *end, unsigned long long most, unsigned long long *v,
                     const char **stop) {
  unsigned long long value = 0;
  const char *q = p;
  for (; q < end && *q >= '0' && *q <= '9'; ++q) {
    // With most 255, "256" stops at the 6, as 25 > (255 - 6) / 10 = 24; most < digit goes first
    // because the unsigned most - digit would wrap.
    unsigned digit = (unsigned)(*q - '0');
    // Tested before the step: value * 10 + digit would wrap past 2^64.
    if (most < digit || value > (most - digit) / 10) {
      *v = value;
      *stop = q;
      return Decimal::kPast;
    }
    value = value * 10 + digit;
  }
  *v = value;
  *stop = q;
  return q == p ? Decimal::kNone : Decimal::kOk;
}

size_t WriteHex(const unsigned char *s, size_t n, char *d) {
  static const char kHex[] = "0123456789ABCDEF";
  // d must not overlap s: each byte's two digits would overwrite bytes still unread.
  for (size_t i = 0; i < n; ++i) {
    d[2 * i] = kHex[s[i] >> 4];
    d[2 * i + 1] = kHex[s[i] & 15];
  }
  return 2 * n;
}

}  // namespace decode
