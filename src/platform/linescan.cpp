#include "platform/linescan.h"

#include <cstring>

#include "platform/simd.h"

namespace plat {

namespace {

using Finder = const unsigned char *(*)(const unsigned char *, size_t);

const unsigned char *FindGeneric(const unsigned char *p, size_t n) {
  for (const unsigned char *end = p + n; p < end; ++p)
    if (*p == '\n' || *p == '\r' || *p == kCtrlZ) return p;
  return nullptr;
}

// LF and Ctrl-Z differ in one bit alone: with it set, one compare finds
// both, and no other byte.
static_assert(('\n' | 0x10) == kCtrlZ, "LF and Ctrl-Z differ in 0x10 alone");

#if defined(QUARNEL_SSE2)
inline Lanes16 Ends16(const unsigned char *p) {
  Lanes16 v = Load16(p);
  return Or16(Equal16(OrEach16(v, 0x10), kCtrlZ), Equal16(v, '\r'));
}

const unsigned char *FindSse2(const unsigned char *p, size_t n) {
  const unsigned char *end = p + n;
  // 64 bytes a step, their hits joined before the one mask: most lines are
  // longer than 16 bytes. The place is looked for only in the step that hits.
  for (; end - p >= 64; p += 64) {
    Lanes16 front = Or16(Ends16(p), Ends16(p + 16));
    Lanes16 back = Or16(Ends16(p + 32), Ends16(p + 48));
    if (Mask16(Or16(front, back)) != 0) break;
  }
  for (; end - p >= 16; p += 16) {
    unsigned m = Mask16(Ends16(p));
    if (m != 0) return p + FirstBit(m);
  }
  return FindGeneric(p, (size_t)(end - p));
}
#endif

#if defined(QUARNEL_AVX2)
// The bytes compared with, read from memory: made from immediates, they
// would be made again at every call, and a call mostly scans one line.
// Filled before the scan is first used.
struct alignas(32) EndBytes {
  unsigned char bit[32], ctrl_z[32], cr[32];
};
EndBytes end_bytes;

void FillEndBytes() {
  memset(end_bytes.bit, 0x10, sizeof end_bytes.bit);
  memset(end_bytes.ctrl_z, kCtrlZ, sizeof end_bytes.ctrl_z);
  memset(end_bytes.cr, '\r', sizeof end_bytes.cr);
}

QUARNEL_TARGET_AVX2 inline Lanes32 Ends32(const unsigned char *p) {
  Lanes32 v = Load32(p);
  Lanes32 lf_or_z = Or32(v, Load32(end_bytes.bit));
  return Or32(Same32(lf_or_z, Load32(end_bytes.ctrl_z)), Same32(v, Load32(end_bytes.cr)));
}

QUARNEL_TARGET_AVX2 const unsigned char *FindAvx2(const unsigned char *p, size_t n) {
  const unsigned char *end = p + n;
  // 64 bytes a step as two masks in one word, so that the place comes from
  // one count of zeros.
  for (; end - p >= 64; p += 64) {
    unsigned long long low = Mask32(Ends32(p));
    unsigned long long high = Mask32(Ends32(p + 32));
    unsigned long long m = low | high << 32;
    if (m != 0) return p + FirstBit(m);
  }
  for (; end - p >= 32; p += 32) {
    unsigned m = Mask32(Ends32(p));
    if (m != 0) return p + FirstBit(m);
  }
  return FindGeneric(p, (size_t)(end - p));
}
#endif

bool Runs(Scanner s) {
  switch (s) {
    case Scanner::kGeneric:
      return true;
    case Scanner::kSse2:
#if defined(QUARNEL_SSE2)
      return true;
#else
      return false;
#endif
    case Scanner::kAvx2:
#if defined(QUARNEL_AVX2)
      __builtin_cpu_init();
      return __builtin_cpu_supports("avx2");
#else
      return false;
#endif
  }
  return false;
}

Finder FinderOf(Scanner s) {
  switch (s) {
#if defined(QUARNEL_AVX2)
    case Scanner::kAvx2:
      return FindAvx2;
#endif
#if defined(QUARNEL_SSE2)
    case Scanner::kSse2:
      return FindSse2;
#endif
    default:
      return FindGeneric;
  }
}

Scanner Fastest() {
  if (Runs(Scanner::kAvx2)) return Scanner::kAvx2;
  if (Runs(Scanner::kSse2)) return Scanner::kSse2;
  return Scanner::kGeneric;
}

// The processor is asked on the first call, not while the program is
// loaded, where nothing says its answer is ready yet.
const unsigned char *FindFirst(const unsigned char *p, size_t n);

Finder finder = FindFirst;
Scanner in_use = Scanner::kGeneric;

const unsigned char *FindFirst(const unsigned char *p, size_t n) {
  UseScanner(Fastest());
  return finder(p, n);
}

}  // namespace

const unsigned char *FindLineEnd(const unsigned char *p, size_t n) { return finder(p, n); }

bool UseScanner(Scanner s) {
  if (!Runs(s)) return false;
#if defined(QUARNEL_AVX2)
  FillEndBytes();
#endif
  finder = FinderOf(s);
  in_use = s;
  return true;
}

Scanner ScannerInUse() {
  if (finder == FindFirst) UseScanner(Fastest());
  return in_use;
}

}  // namespace plat
