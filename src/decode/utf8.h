// UTF-8 text counted in characters: where each character begins. A byte
// that begins no whole, valid sequence (a stray continuation byte, an
// overlong form, a surrogate, a code point past U+10FFFF, a sequence cut
// short) is a character of its own, so that a valid sequence is never
// split and every byte belongs to exactly one character.
#pragma once

#include <cstddef>
#include <cstring>

#include "platform/simd.h"

namespace decode {

// The most bytes one character takes.
constexpr size_t kMostCharBytes = 4;

// The bytes of the character at p, which is before end: 2 to 4 for a
// valid sequence that ends before end, 1 for anything else.
inline size_t CharBytes(const unsigned char *p, const unsigned char *end) {
  const unsigned char b = p[0];
  if (b < 0xC2 || b > 0xF4) return 1;
  // The second byte's range, as RFC 3629 narrows it for E0, ED, F0 and F4.
  unsigned char low = 0x80, high = 0xBF;
  size_t n = 2;
  if (b >= 0xE0) {
    n = b >= 0xF0 ? 4 : 3;
    if (b == 0xE0) low = 0xA0;
    if (b == 0xED) high = 0x9F;
    if (b == 0xF0) low = 0x90;
    if (b == 0xF4) high = 0x8F;
  }
  if ((size_t)(end - p) < n || p[1] < low || p[1] > high) return 1;
  for (size_t i = 2; i < n; ++i)
    if ((p[i] & 0xC0) != 0x80) return 1;
  return n;
}

// How many of the n bytes at p come before the first byte that is not
// ASCII: there characters are bytes. Looked at 16 bytes at a time.
inline size_t AsciiRun(const unsigned char *p, size_t n) {
  size_t at = 0;
#if defined(QUARNEL_SSE2)
  // A byte's top bit is its lane's bit in the mask.
  for (; at + 16 <= n; at += 16)
    if (unsigned high = plat::Mask16(plat::Load16(p + at))) return at + plat::FirstBit(high);
#else
  for (; at + 8 <= n; at += 8) {
    unsigned long long w;
    memcpy(&w, p + at, 8);
    if (w & 0x8080808080808080ULL) break;
  }
#endif
  while (at < n && p[at] < 0x80) ++at;
  return at;
}

// A place in a text: the character that begins there and its byte.
struct CharPlace {
  unsigned long long chars;
  size_t byte;
};

// The byte where character k of the len bytes of text begins, or len when
// the text has no more than k characters; at, a place at or before k,
// moves there, so that places asked in ascending order cost one pass.
inline size_t ByteOfChar(CharPlace &at, const unsigned char *text, size_t len, unsigned long long k) {
  const unsigned char *const end = text + len;
  // Locals: a store through at could be a byte of text for the compiler.
  unsigned long long chars = at.chars;
  size_t byte = at.byte;
  while (chars < k && byte < len) {
    if (text[byte] >= 0x80) {
      byte += CharBytes(text + byte, end);
      ++chars;
      continue;
    }
    // Text in a Latin script is mostly ASCII between its letters.
    const unsigned long long left = k - chars;
    const size_t run = AsciiRun(text + byte, len - byte < left ? len - byte : (size_t)left);
    byte += run;
    chars += run;
  }
  at = {chars, byte};
  return chars < k ? len : byte;
}

}  // namespace decode
