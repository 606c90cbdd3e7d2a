#include "decode/numbers.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "decode/codepage.h"

namespace decode {

namespace {

// A number's digits as their text, most significant first, eight to a
// word: digit i is byte i % 8 of w[i / 8] counted from the lowest, so that
// a word stored little-endian is their text. At most 31, as many as a
// 16-byte packed field holds, and a word more for the reads that run past
// the last. Every step is built into DecodeNumber: a record has several
// numbers, and the calls cost more than the digits.
constexpr unsigned kMaxDigits = 31;
struct Digits {
  uint64_t w[kMaxDigits / 8 + 2] = {};
  unsigned n = 0;
  bool minus = false;
};

constexpr uint64_t kEachByte = 0x0101010101010101;
constexpr uint64_t kTextZeros = 0x30 * kEachByte;
constexpr uint64_t kHighNibbles = 0xF0 * kEachByte;
constexpr bool kLittle = std::endian::native == std::endian::little;

// The k bytes at s (1 to 8), the first lowest, the rest 0: overlapping
// loads, none past them.
[[gnu::always_inline]] inline uint64_t LoadLittle(const unsigned char *s, size_t k) {
  if constexpr (kLittle) {
    uint64_t v;
    if (k >= 8) {
      memcpy(&v, s, 8);
      return v;
    }
    if (k >= 4) {
      uint32_t lo, hi;
      memcpy(&lo, s, 4);
      memcpy(&hi, s + k - 4, 4);
      return lo | (uint64_t)hi << 8 * (k - 4);
    }
    if (k >= 2) {
      uint16_t lo, hi;
      memcpy(&lo, s, 2);
      memcpy(&hi, s + k - 2, 2);
      return lo | (uint64_t)hi << 8 * (k - 2);
    }
    return s[0];
  } else {
    uint64_t v = 0;
    for (size_t i = k < 8 ? k : 8; i-- > 0;) v = v << 8 | s[i];
    return v;
  }
}

// Bytes i to i + 8 of the n at s, as LoadLittle gives them: past the
// first word, the last eight loaded and the ones before i shifted out.
[[gnu::always_inline]] inline uint64_t Chunk(const unsigned char *s, size_t i, size_t n) {
  if (kLittle && n >= 8 && n - i < 8) return LoadLittle(s + n - 8, 8) >> 8 * (8 - (n - i));
  return LoadLittle(s + i, n - i);
}

// The n bytes at s (1 to 8) as a big-endian number.
[[gnu::always_inline]] inline uint64_t BigEndian(const unsigned char *s, size_t n) {
  if constexpr (kLittle) return __builtin_bswap64(LoadLittle(s, n)) >> (64 - 8 * n);
  uint64_t v = 0;
  for (size_t i = 0; i < n; ++i) v = v << 8 | s[i];
  return v;
}

[[gnu::always_inline]] inline void StoreLittle(char *d, uint64_t x) {
  if constexpr (!kLittle) x = __builtin_bswap64(x);
  memcpy(d, &x, 8);
}

// Whether every byte of x holds a digit value, 0 to 9.
[[gnu::always_inline]] inline bool AllDigits(uint64_t x) { return ((x + 0x06 * kEachByte) & kHighNibbles) == 0; }

bool AllAre(const unsigned char *s, size_t n, unsigned char b) {
  for (size_t i = 0; i < n; ++i)
    if (s[i] != b) return false;
  return true;
}

// A sign nibble: A, C, E and F are plus, B and D minus, the rest no sign.
constexpr bool SignNibble(unsigned nib, bool *minus) {
  if (nib < 0xA) return false;
  *minus = nib == 0xB || nib == 0xD;
  return true;
}

// A digit with the sign overpunched on it: the digit, with kPunchedMinus
// for a minus, or kNoDigit. EBCDIC: the zone is a sign nibble. ASCII: a
// plain digit is plus; '{' and A-I are +0 to +9, '}' and J-R -0 to -9 (the
// EBCDIC punches as ASCII has them), and p-y -0 to -9.
constexpr unsigned char kPunchedMinus = 0x10, kNoDigit = 0xFF;
constexpr unsigned char EbcdicPunch(unsigned b) {
  bool minus = false;
  if ((b & 0xF) > 9 || !SignNibble(b >> 4, &minus)) return kNoDigit;
  return (unsigned char)((b & 0xF) | (minus ? kPunchedMinus : 0));
}
constexpr unsigned char AsciiPunch(unsigned b) {
  if (b >= '0' && b <= '9') return (unsigned char)(b - '0');
  if (b == '{') return 0;
  if (b >= 'A' && b <= 'I') return (unsigned char)(b - 'A' + 1);
  if (b == '}') return kPunchedMinus;
  if (b >= 'J' && b <= 'R') return (unsigned char)((b - 'J' + 1) | kPunchedMinus);
  if (b >= 'p' && b <= 'y') return (unsigned char)((b - 'p') | kPunchedMinus);
  return kNoDigit;
}
struct Punches {
  unsigned char of[2][256];  // [ebcdic][byte]
  constexpr Punches() : of{} {
    for (unsigned b = 0; b < 256; ++b) {
      of[0][b] = AsciiPunch(b);
      of[1][b] = EbcdicPunch(b);
    }
  }
};
constexpr Punches kPunches;

bool SeparateSign(unsigned char b, bool ebcdic, bool *minus) {
  unsigned char plus = ebcdic ? 0x4E : '+', dash = ebcdic ? 0x60 : '-';
  *minus = b == dash;
  return b == plus || b == dash;
}

// The m zoned digits at s, eight at a time, each a zone and a digit; the
// punched one (SIZE_MAX: none) carries the sign in its place. With the
// zones taken off, each byte is its digit, 0 to 9.
[[gnu::always_inline]] inline bool ZonedDigits(const unsigned char *s, size_t m, bool ebcdic, size_t punched,
                                               Digits *out) {
  const uint64_t zones = (ebcdic ? 0xF0 : 0x30) * kEachByte;
  uint64_t unpunch = 0;  // what turns the punched byte into its digit, as the zone does the others
  if (punched != SIZE_MAX) {
    const unsigned char p = kPunches.of[ebcdic][s[punched]];
    if (p == kNoDigit) return false;
    out->minus = p & kPunchedMinus;
    unpunch = s[punched] ^ (zones & 0xFF) ^ (p & 0xF);
  }
  for (size_t i = 0; i < m; i += 8) {
    uint64_t digits = Chunk(s, i, m) ^ (m - i < 8 ? zones >> 8 * (8 - (m - i)) : zones);
    if (punched - i < 8) digits ^= unpunch << 8 * (punched - i);
    if (((digits | (digits + 0x06 * kEachByte)) & kHighNibbles) != 0) return false;
    out->w[i / 8] = digits | kTextZeros;
  }
  out->n = (unsigned)m;
  return true;
}

[[gnu::always_inline]] inline bool Zoned(const NumFormat &num, const unsigned char *s, size_t n, Digits *out) {
  const SignAt at = num.sign;
  if (at == SignAt::kLeadingSeparate || at == SignAt::kTrailingSeparate) {
    const bool leading = at == SignAt::kLeadingSeparate;
    if (n < 2 || !SeparateSign(leading ? s[0] : s[n - 1], num.ebcdic, &out->minus)) return false;
    return n - 1 <= kMaxDigits && ZonedDigits(s + leading, n - 1, num.ebcdic, SIZE_MAX, out);
  }
  // An unsigned field's last zone may be C or F: read as a trailing sign.
  return n <= kMaxDigits && ZonedDigits(s, n, num.ebcdic, at == SignAt::kLeading ? 0 : n - 1, out);
}

// Four packed bytes, the first lowest, as their eight digit values, a byte
// each, the first lowest.
[[gnu::always_inline]] inline uint64_t SpreadNibbles(uint64_t x) {
  x = (x | x << 16) & 0x0000FFFF0000FFFF;
  x = (x | x << 8) & 0x00FF00FF00FF00FF;
  return (x >> 4 & 0x000F000F000F000F) | (x & 0x000F000F000F000F) << 8;
}

// Eight packed bytes at a time, sixteen digits; the last nibble is the sign.
[[gnu::always_inline]] inline bool Packed(const unsigned char *s, size_t n, Digits *out) {
  if (n > (kMaxDigits + 1) / 2 || !SignNibble(s[n - 1] & 0xF, &out->minus)) return false;
  for (size_t i = 0; i < n; i += 8) {
    uint64_t x = Chunk(s, i, n);
    if (n - i <= 8) x &= ~(uint64_t(0xF) << 8 * (n - i - 1));  // the sign, no digit
    const uint64_t front = SpreadNibbles(x & 0xFFFFFFFF), back = SpreadNibbles(x >> 32);
    if (!AllDigits(front) || !AllDigits(back)) return false;
    out->w[i / 4] = front | kTextZeros;
    out->w[i / 4 + 1] = back | kTextZeros;
  }
  out->n = (unsigned)(2 * n - 1);
  return true;
}

// A number below 10^8 as its eight digit values, a byte each, the first
// lowest: halves, quarters and digits split in the lanes of one word.
[[gnu::always_inline]] inline uint64_t EightDigits(uint64_t v) {
  const uint64_t halves = v / 10000 | (v % 10000) << 32;
  const uint64_t hundreds = (halves * 10486 >> 20) & (0x7FULL << 32 | 0x7F);  // each half / 100
  const uint64_t quarters = (halves - 100 * hundreds) << 16 | hundreds;
  uint64_t tens = (quarters * 103 >> 10) & 0x000F000F000F000F;  // each quarter / 10
  return tens | (quarters - 10 * tens) << 8;
}

// A binary field's digits. Every usage holds the whole range of its bytes,
// past the picture's digits: programs compiled with TRUNC(BIN), and those
// of other languages, store all of it.
[[gnu::always_inline]] inline bool Binary(const NumFormat &num, const unsigned char *s, size_t n, Digits *out) {
  if (n != 2 && n != 4 && n != 8) return false;
  uint64_t v = BigEndian(s, n);
  if (num.is_signed && (s[0] & 0x80)) {
    out->minus = true;
    v = (n == 8 ? 0 : (uint64_t)1 << (8 * n)) - v;  // the magnitude, INT64_MIN's too
  }
  const unsigned words = n == 8 ? 3 : n == 4 ? 2 : 1;  // 20, 10 and 5 digits at most
  for (unsigned j = words; j-- > 0; v /= 100000000) {
    // A 4-byte field's first eight digits are six zeros and 42 at most.
    const uint64_t part = v % 100000000;
    out->w[j] = (part < 100 ? (part / 10 << 48 | part % 10 << 56) : EightDigits(part)) | kTextZeros;
  }
  out->n = 8 * words;
  return true;
}

// Where the first digit that is not 0 stands; v.n when all are. What lies
// past the digits stands past them all the same.
[[gnu::always_inline]] inline unsigned FirstNonZero(const Digits &v) {
  for (unsigned i = 0; i < v.n; i += 8) {
    if (const uint64_t x = v.w[i / 8] ^ kTextZeros) {
      const unsigned at = i + (unsigned)std::countr_zero(x) / 8;
      return at < v.n ? at : v.n;
    }
  }
  return v.n;
}

// count digits of v from the from'th at d, eight at a time: up to 7 bytes
// past them are written too. The end.
constexpr size_t kSpill = 7;
[[gnu::always_inline]] inline char *PutDigits(const Digits &v, unsigned from, unsigned count, char *d) {
  const uint64_t *w = v.w + from / 8;
  const unsigned shift = from % 8 * 8;
  // Two shifts for the next word's part: none of 64 when shift is 0.
  for (unsigned i = 0; i < count; i += 8, ++w) StoreLittle(d + i, w[0] >> shift | (w[1] << 1) << (63 - shift));
  return d + count;
}

char *PutZeros(unsigned count, char *d) {
  memset(d, '0', count);
  return d + count;
}

// The text of v's digits from lead, the point scale digits from the end;
// its end (up to kSpill bytes past it are written too). A P on the left
// puts zeros between the point and the digits, one on the right zeros
// behind them, but 0 stays "0".
[[gnu::always_inline]] inline char *PutNumber(const Digits &v, unsigned lead, int scale, bool minus, char *d) {
  const int point = (int)v.n - scale;  // the digits before the point; none for a P on the left
  const unsigned whole = point <= 0 ? 0 : point < (int)v.n ? (unsigned)point : v.n;
  *d = '-';
  d += minus;
  if (lead < whole)
    d = PutDigits(v, lead, whole - lead, d);
  else
    *d++ = '0';
  if (scale < 0 && lead < v.n) d = PutZeros((unsigned)-scale, d);
  if (scale <= 0) return d;
  *d++ = '.';
  if (point < 0) d = PutZeros((unsigned)-point, d);
  return PutDigits(v, whole, v.n - whole, d);
}

// The digits as decimal text, the point `scale` digits from the end; with
// keep, the zeros in front too.
[[gnu::always_inline]] inline bool WriteDigits(const Digits &v, int scale, bool keep, char *dst, size_t *len) {
  const unsigned first = FirstNonZero(v);
  const bool minus = v.minus && first < v.n;  // never -0
  const unsigned lead = keep ? 0 : first;
  // Without a P the text is at most a sign, 31 digits and a point.
  if (scale >= 0 && scale <= (int)v.n) {
    *len = (size_t)(PutNumber(v, lead, scale, minus, dst) - dst);
    return true;
  }
  const long sig = (long)(v.n - lead), whole = scale > 0 ? sig - scale : sig;
  const long need = minus + (whole > 0 ? whole : 1) + (scale > 0 ? 1 + scale : sig > 0 ? -scale : 0);
  if (need > (long)kNumberRoom) return false;
  char wide[kNumberRoom + kSpill];  // the longest, with room for the words' spill
  *len = (size_t)(PutNumber(v, lead, scale, minus, wide) - wide);
  memcpy(dst, wide, *len);
  return true;
}

// An edited number's digit, one at a time.
void PushDigit(Digits *v, unsigned digit) {
  v->w[v->n / 8] |= uint64_t(0x30 | digit) << (v->n % 8 * 8);
  ++v->n;
}

// An edited number's characters as ASCII (0x80 and above: none), those
// that carry no value as a blank: blanks, X'00' (LOW-VALUES padding), the
// picture's inserted zeros, commas, slashes, the *s of check protection.
struct EditedField {
  const unsigned char *s, *ascii;
  uint64_t zeros;
  unsigned char Raw(size_t i) const { return ascii ? ascii[s[i]] : s[i]; }
  unsigned char At(size_t i) const {
    const unsigned char c = Raw(i);
    if (c == 0 || c == ',' || c == '/' || c == '*' || (c == '0' && i < 64 && (zeros >> i & 1))) return ' ';
    return c;
  }
  // The first character from i on that carries one, or to.
  size_t Next(size_t i, size_t to) const {
    while (i < to && At(i) == ' ') ++i;
    return i;
  }
  // The end behind the last character before i that carries one, or from.
  size_t Prev(size_t i, size_t from) const {
    while (i > from && At(i - 1) == ' ') --i;
    return i;
  }
};

bool CreditOrDebit(unsigned char a, unsigned char b) {
  a &= (unsigned char)~0x20;  // either case
  b &= (unsigned char)~0x20;
  return (a == 'C' && b == 'R') || (a == 'D' && b == 'B');
}

// A sign (+, -, CR or DB) or the $ taken off one end of [*from, *to); a
// second sign or $ is no such thing.
struct Ends {
  bool sign = false, money = false;
};

void TakeEnd(const EditedField &f, bool front, size_t *from, size_t *to, Ends *seen, bool *minus) {
  if (*from >= *to) return;
  const size_t at = front ? *from : *to - 1;
  const unsigned char one = f.At(at);
  size_t lo = at, hi = at + 1;  // what is taken
  if (one == '$' && !seen->money) {
    seen->money = true;
  } else if ((one == '+' || one == '-') && !seen->sign) {
    seen->sign = true;
    *minus = one == '-';
  } else if (seen->sign) {
    return;
  } else if (front) {
    const size_t two = f.Next(at + 1, *to);
    if (two == *to || !CreditOrDebit(one, f.At(two))) return;
    seen->sign = *minus = true;
    hi = two + 1;
  } else {
    const size_t two = f.Prev(at, *from);
    if (two == *from || !CreditOrDebit(f.At(two - 1), one)) return;
    seen->sign = *minus = true;
    lo = two - 1;
  }
  if (front)
    *from = f.Next(hi, *to);
  else
    *to = f.Prev(lo, *from);
}

// A comma groups digits only where the picture has one, counted back from
// the point: "1,50" in ZZZ,ZZ9.99 is a decimal comma, no 150.
// Behind a V, a comma is among the decimals.
bool GroupedAsPictured(uint64_t commas, int whole, uint64_t pictured) {
  for (int before = 0; before < 64; ++before) {
    if (!(commas >> before & 1)) continue;
    const int behind = whole - before < 0 ? 0 : whole - before;
    if (behind >= 64 || !(pictured >> behind & 1)) return false;
  }
  return true;
}

bool Edited(const NumFormat &num, const unsigned char *s, size_t n, Digits *out) {
  if (num.digits > (int)kMaxDigits || num.scale < 0 || num.scale > num.digits) return false;
  const EditedField f{s, num.page ? NarrowBytes(num.page) : nullptr, num.zeros};
  size_t from = f.Next(0, n), to = f.Prev(n, from);
  Ends seen;
  for (int k = 0; k < 2; ++k) TakeEnd(f, true, &from, &to, &seen, &out->minus);
  for (int k = 0; k < 2; ++k) TakeEnd(f, false, &from, &to, &seen, &out->minus);
  // Digits and one point: the whole digits without their zeros in front.
  int whole = 0, decimals = 0, digits = 0;
  bool point = false;
  uint64_t commas = 0;  // the whole digits before each comma
  for (size_t i = from; i < to; ++i) {
    const unsigned char c = f.At(i);
    if (f.Raw(i) == ',' && (point || digits == 0 || digits >= 64)) {
      if (!point || !(num.commas & 1)) return false;
    } else if (f.Raw(i) == ',') {
      commas |= uint64_t(1) << digits;
    }
    if (c == ' ') continue;
    if (c == '.' && !point && !num.implied) {
      point = true;
      continue;
    }
    if (c < '0' || c > '9') return false;
    ++digits;
    if (!point && whole == 0 && c == '0') continue;
    if (point ? ++decimals > num.scale : ++whole > num.digits - (num.implied ? 0 : num.scale)) return false;
    PushDigit(out, (unsigned)(c - '0'));
  }
  if (!GroupedAsPictured(commas, point ? digits - decimals : digits - (num.implied ? num.scale : 0), num.commas))
    return false;
  // "**.**" is a zero where the picture has *s; a lone sign or point is none.
  if (digits == 0) {
    if (!num.stars) return false;
    bool stars = false;
    for (size_t i = 0; i < n && !stars; ++i) stars = (f.ascii ? f.ascii[s[i]] : s[i]) == '*';
    if (!stars) return false;
  }
  if (!num.implied)
    for (; decimals < num.scale; ++decimals) PushDigit(out, 0);
  return true;
}

// m * 2^e rounded to the nearest T, ties to even, into *out; false past
// T's largest. One below half the smallest T is 0, without its sign.
template <class T>
bool RoundTo(uint64_t m, int e, bool minus, T *out) {
  constexpr int kBits = std::numeric_limits<T>::digits;
  constexpr int kMinTop = std::numeric_limits<T>::min_exponent - 1;  // of the smallest normal
  constexpr int kMaxTop = std::numeric_limits<T>::max_exponent - 1;
  *out = 0;
  if (m == 0) return true;
  const int top = (int)std::bit_width(m) - 1 + e;  // the value is in [2^top, 2^(top+1))
  const int quantum = (top < kMinTop ? kMinTop : top) - (kBits - 1);
  const int shift = quantum - e;
  uint64_t mant;
  if (shift <= 0) {
    mant = m << -shift;
  } else if (shift >= 64) {
    mant = 0;  // m < 2^63: below half the quantum
  } else {
    mant = m >> shift;
    const uint64_t rest = m & ((uint64_t(1) << shift) - 1), half = uint64_t(1) << (shift - 1);
    if (rest > half || (rest == half && (mant & 1))) ++mant;
  }
  if (mant == 0) return true;
  if ((int)std::bit_width(mant) - 1 + quantum > kMaxTop) return false;
  const T v = std::ldexp((T)mant, quantum);  // exact: mant has at most kBits bits
  *out = minus ? -v : v;
  return true;
}

// IBM hexadecimal floating point: a sign bit, an exponent of 16 excess 64
// in 7 bits, and a fraction of 24 or 56 bits, normalized or not.
template <class T>
bool Hexadecimal(uint64_t bits, int fraction_bits, T *out) {
  const uint64_t fraction = bits & ((uint64_t(1) << fraction_bits) - 1);
  const int exponent = (int)(bits >> fraction_bits & 0x7F) - 64;
  return RoundTo(fraction, 4 * exponent - fraction_bits, bits >> (fraction_bits + 7) != 0, out);
}

template <class T, class Bits>
bool Ieee(Bits bits, T *out) {
  std::memcpy(out, &bits, sizeof bits);
  if (!std::isfinite(*out)) return false;
  if (*out == 0) *out = 0;  // -0 too
  return true;
}

template <class T>
bool WriteFloat(T v, char *dst, size_t *len) {
  std::to_chars_result r = std::to_chars(dst, dst + kNumberRoom, v);
  if (r.ec != std::errc()) return false;
  *len = (size_t)(r.ptr - dst);
  return true;
}

bool Float(const NumFormat &num, const unsigned char *s, size_t n, char *dst, size_t *len) {
  if (n != 4 && n != 8) return false;
  const uint64_t bits = BigEndian(s, n);
  if (n == 4) {
    float v;
    bool ok = num.ieee ? Ieee(uint32_t(bits), &v) : Hexadecimal(bits, 24, &v);
    return ok && WriteFloat(v, dst, len);
  }
  if (n == 8) {
    double v;
    bool ok = num.ieee ? Ieee(bits, &v) : Hexadecimal(bits, 56, &v);
    return ok && WriteFloat(v, dst, len);
  }
  return false;
}

// A field that holds no number: all blanks (0 under BLANK WHEN ZERO) or
// all X'00' is empty, anything else bad. Never a binary field: each of
// its patterns is a number, X'0000' is 0.
NumResult NoNumber(const NumFormat &num, const unsigned char *src, size_t n, char *dst, size_t *len) {
  if (num.kind == NumKind::kBinary) return NumResult::kBad;
  if (AllAre(src, n, num.ebcdic ? 0x40 : 0x20)) {
    if (!num.blank_zero) return NumResult::kEmpty;
    Digits v;
    v.n = num.digits < (int)kMaxDigits ? (unsigned)num.digits : kMaxDigits;
    for (uint64_t &w : v.w) w = kTextZeros;
    return WriteDigits(v, num.scale, num.keep_zeros, dst, len) ? NumResult::kOk : NumResult::kBad;
  }
  return AllAre(src, n, 0) ? NumResult::kEmpty : NumResult::kBad;
}

}  // namespace

// Blanks and X'00' are never a number's digits, so a field is looked at
// for them only once it read as none.
NumResult DecodeNumber(const NumFormat &num, const unsigned char *src, size_t n, char *dst, size_t *len) {
  *len = 0;
  if (n == 0) return NumResult::kEmpty;
  if (num.kind == NumKind::kFloat) {
    if (Float(num, src, n, dst, len)) return NumResult::kOk;
    *len = 0;
    return NumResult::kBad;
  }
  Digits v;
  bool ok = num.kind == NumKind::kZoned    ? Zoned(num, src, n, &v)
            : num.kind == NumKind::kPacked ? Packed(src, n, &v)
            : num.kind == NumKind::kEdited ? Edited(num, src, n, &v)
                                            : Binary(num, src, n, &v);
  if (!ok) return NoNumber(num, src, n, dst, len);
  if (v.minus && !num.is_signed) return NumResult::kBad;
  // A binary field's digits are the value's, no zeros of the field's own.
  const bool keep = num.keep_zeros && num.kind != NumKind::kBinary;
  return WriteDigits(v, num.scale, keep, dst, len) ? NumResult::kOk : NumResult::kBad;
}

}  // namespace decode
