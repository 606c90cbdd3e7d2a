// The few vector steps the fast paths are written in: load bytes, compare
// every one with a byte, join the hits, take one bit a byte. Each path is
// written once over these, so that its loop shows its shape and not the
// intrinsics. QUARNEL_SSE2 and QUARNEL_AVX2 say which steps there are; the
// AVX2 steps run only in functions marked QUARNEL_TARGET_AVX2, called only
// where the processor has been asked whether it runs them.
#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>
#define QUARNEL_SSE2 1
#endif

#if defined(QUARNEL_SSE2) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#define QUARNEL_AVX2 1
#define QUARNEL_TARGET_AVX2 __attribute__((target("avx2")))
#endif

namespace plat {

#if defined(QUARNEL_SSE2)
using Lanes16 = __m128i;

inline Lanes16 Load16(const unsigned char *p) { return _mm_loadu_si128((const __m128i *)p); }
// All ones in each lane that holds c, zero in the others.
inline Lanes16 Equal16(Lanes16 v, unsigned char c) { return _mm_cmpeq_epi8(v, _mm_set1_epi8((char)c)); }
// All ones in each lane where a and b hold the same byte.
inline Lanes16 Same16(Lanes16 a, Lanes16 b) { return _mm_cmpeq_epi8(a, b); }
inline Lanes16 Or16(Lanes16 a, Lanes16 b) { return _mm_or_si128(a, b); }
// Each lane with the bits of c set too.
inline Lanes16 OrEach16(Lanes16 v, unsigned char c) { return _mm_or_si128(v, _mm_set1_epi8((char)c)); }
// All ones in each lane below c, the bytes taken as signed: below 0x20
// holds the controls and every byte from 0x80.
inline Lanes16 SignedBelow16(Lanes16 v, signed char c) { return _mm_cmplt_epi8(v, _mm_set1_epi8(c)); }
// One bit a lane, the first byte's in the lowest bit.
inline unsigned Mask16(Lanes16 v) { return (unsigned)_mm_movemask_epi8(v); }
#endif

#if defined(QUARNEL_AVX2)
using Lanes32 = __m256i;

QUARNEL_TARGET_AVX2 inline Lanes32 Load32(const unsigned char *p) {
  return _mm256_loadu_si256((const __m256i *)p);
}
QUARNEL_TARGET_AVX2 inline Lanes32 Equal32(Lanes32 v, unsigned char c) {
  return _mm256_cmpeq_epi8(v, _mm256_set1_epi8((char)c));
}
QUARNEL_TARGET_AVX2 inline Lanes32 Same32(Lanes32 a, Lanes32 b) { return _mm256_cmpeq_epi8(a, b); }
QUARNEL_TARGET_AVX2 inline Lanes32 Or32(Lanes32 a, Lanes32 b) { return _mm256_or_si256(a, b); }
QUARNEL_TARGET_AVX2 inline unsigned Mask32(Lanes32 v) { return (unsigned)_mm256_movemask_epi8(v); }
#endif

// The place of the lowest bit set; m is never 0.
inline unsigned FirstBit(unsigned m) { return (unsigned)__builtin_ctz(m); }
inline unsigned FirstBit(unsigned long long m) { return (unsigned)__builtin_ctzll(m); }

}  // namespace plat
