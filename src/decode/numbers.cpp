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

// The digits of a number as the field holds them, most significant first,
// as the values 0-9: at most 31, as many as a 16-byte packed field holds.
constexpr int kMaxDigits = 31;
struct Digits {
  unsigned char d[kMaxDigits];
  int n = 0;
  bool minus = false;
};

bool AllAre(const unsigned char *s, size_t n, unsigned char b) {
  for (size_t i = 0; i < n; ++i)
    if (s[i] != b) return false;
  return true;
}

// A sign nibble: A, C, E and F are plus, B and D minus, the rest no sign.
bool SignNibble(unsigned nib, bool *minus) {
  if (nib < 0xA) return false;
  *minus = nib == 0xB || nib == 0xD;
  return true;
}

// One zoned digit without a sign.
bool ZonedDigit(unsigned char b, bool ebcdic, unsigned char *digit) {
  unsigned char zero = ebcdic ? 0xF0 : '0';
  if (b < zero || b > zero + 9) return false;
  *digit = (unsigned char)(b - zero);
  return true;
}

// A digit with the sign overpunched on it. EBCDIC: the zone is a sign
// nibble. ASCII: a plain digit is plus; '{' and A-I are +0 to +9, '}' and
// J-R -0 to -9 (the EBCDIC punches as ASCII has them), and p-y -0 to -9.
bool OverpunchedDigit(unsigned char b, bool ebcdic, unsigned char *digit, bool *minus) {
  if (ebcdic) {
    *digit = b & 0xF;
    return *digit <= 9 && SignNibble(b >> 4, minus);
  }
  *minus = false;
  if (b >= '0' && b <= '9') {
    *digit = (unsigned char)(b - '0');
  } else if (b == '{') {
    *digit = 0;
  } else if (b >= 'A' && b <= 'I') {
    *digit = (unsigned char)(b - 'A' + 1);
  } else if (b == '}' || (b >= 'J' && b <= 'R') || (b >= 'p' && b <= 'y')) {
    *minus = true;
    *digit = b == '}' ? 0 : b >= 'p' ? (unsigned char)(b - 'p') : (unsigned char)(b - 'J' + 1);
  } else {
    return false;
  }
  return true;
}

bool SeparateSign(unsigned char b, bool ebcdic, bool *minus) {
  unsigned char plus = ebcdic ? 0x4E : '+', dash = ebcdic ? 0x60 : '-';
  *minus = b == dash;
  return b == plus || b == dash;
}

bool Zoned(const NumFormat &num, const unsigned char *s, size_t n, Digits *out) {
  SignAt at = num.sign;
  if (at == SignAt::kNone) at = SignAt::kTrailing;  // an unsigned field's last zone may be C or F
  size_t first = 0, end = n;
  if (at == SignAt::kLeadingSeparate || at == SignAt::kTrailingSeparate) {
    if (n < 2) return false;
    size_t sign = at == SignAt::kLeadingSeparate ? first++ : --end;
    if (!SeparateSign(s[sign], num.ebcdic, &out->minus)) return false;
  }
  if (end - first > (size_t)kMaxDigits) return false;
  size_t punched = at == SignAt::kLeading ? first : at == SignAt::kTrailing ? end - 1 : n;
  for (size_t i = first; i < end; ++i) {
    unsigned char *digit = &out->d[out->n++];
    bool ok = i == punched ? OverpunchedDigit(s[i], num.ebcdic, digit, &out->minus) : ZonedDigit(s[i], num.ebcdic, digit);
    if (!ok) return false;
  }
  return true;
}

bool Packed(const unsigned char *s, size_t n, Digits *out) {
  if (2 * n - 1 > (size_t)kMaxDigits) return false;
  for (size_t i = 0; i < n; ++i) {
    unsigned hi = s[i] >> 4, lo = s[i] & 0xF;
    if (hi > 9) return false;
    out->d[out->n++] = (unsigned char)hi;
    if (i + 1 == n) return SignNibble(lo, &out->minus);
    if (lo > 9) return false;
    out->d[out->n++] = (unsigned char)lo;
  }
  return false;
}

// A binary field's digits: the only kind that needs division. Every usage
// holds the whole range of its bytes, past the picture's digits: programs
// compiled with TRUNC(BIN), and those of other languages, store all of it.
bool Binary(const NumFormat &num, const unsigned char *s, size_t n, Digits *out) {
  if (n != 2 && n != 4 && n != 8) return false;
  uint64_t v = 0;
  for (size_t i = 0; i < n; ++i) v = v << 8 | s[i];
  if (num.is_signed && (s[0] & 0x80)) {
    out->minus = true;
    v = (n == 8 ? 0 : (uint64_t)1 << (8 * n)) - v;  // the magnitude, INT64_MIN's too
  }
  unsigned char rev[20];
  int k = 0;
  do {
    rev[k++] = (unsigned char)(v % 10);
    v /= 10;
  } while (v);
  while (k > 0) out->d[out->n++] = rev[--k];
  return true;
}

// The digits as decimal text, the point `scale` digits from the end; with
// keep, the zeros in front too.
bool WriteDigits(const Digits &v, int scale, bool keep, char *dst, size_t *len) {
  int lead = 0;
  while (lead < v.n && v.d[lead] == 0) ++lead;
  const bool minus = v.minus && lead < v.n;  // never -0
  if (keep) lead = 0;
  const int sig = v.n - lead;  // the digits written
  const int whole = scale > 0 ? sig - scale : sig;
  const long need = minus + (whole > 0 ? whole : 1) + (scale > 0 ? 1 + scale : sig > 0 ? -scale : 0);
  if (need > (long)kNumberRoom) return false;
  size_t k = 0;
  if (minus) dst[k++] = '-';
  if (whole <= 0) dst[k++] = '0';
  for (int i = 0; i < whole; ++i) dst[k++] = (char)('0' + v.d[lead + i]);
  if (scale > 0) {
    dst[k++] = '.';
    for (int i = 0; i < scale; ++i) {
      int at = v.n - scale + i;  // may lie before the field: a P on the left
      dst[k++] = (char)('0' + (at >= lead ? v.d[at] : 0));
    }
  } else if (sig > 0) {
    for (int i = 0; i < -scale; ++i) dst[k++] = '0';
  }
  *len = k;
  return true;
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
  if (num.digits > kMaxDigits || num.scale < 0 || num.scale > num.digits) return false;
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
    out->d[out->n++] = (unsigned char)(c - '0');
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
    for (; decimals < num.scale; ++decimals) out->d[out->n++] = 0;
  return true;
}

uint64_t BigEndian(const unsigned char *s, size_t n) {
  uint64_t v = 0;
  for (size_t i = 0; i < n; ++i) v = v << 8 | s[i];
  return v;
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

}  // namespace

NumResult DecodeNumber(const NumFormat &num, const unsigned char *src, size_t n, char *dst, size_t *len) {
  *len = 0;
  if (n == 0) return NumResult::kEmpty;
  if (num.kind == NumKind::kFloat) {
    if (Float(num, src, n, dst, len)) return NumResult::kOk;
    *len = 0;
    return NumResult::kBad;
  }
  Digits v;
  // Every pattern of a binary field is a number: X'0000' is 0.
  if (num.kind != NumKind::kBinary && AllAre(src, n, num.ebcdic ? 0x40 : 0x20) && num.blank_zero) {
    for (v.n = 0; v.n < num.digits && v.n < kMaxDigits; ++v.n) v.d[v.n] = 0;
    return WriteDigits(v, num.scale, num.keep_zeros, dst, len) ? NumResult::kOk : NumResult::kBad;
  }
  if (num.kind != NumKind::kBinary && (AllAre(src, n, num.ebcdic ? 0x40 : 0x20) || AllAre(src, n, 0)))
    return NumResult::kEmpty;
  bool ok = num.kind == NumKind::kZoned    ? Zoned(num, src, n, &v)
            : num.kind == NumKind::kPacked ? Packed(src, n, &v)
            : num.kind == NumKind::kEdited ? Edited(num, src, n, &v)
                                            : Binary(num, src, n, &v);
  if (!ok || (v.minus && !num.is_signed)) return NumResult::kBad;
  return WriteDigits(v, num.scale, num.keep_zeros, dst, len) ? NumResult::kOk : NumResult::kBad;
}

}  // namespace decode
