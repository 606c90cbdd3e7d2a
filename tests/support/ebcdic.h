// Mainframe data made by the tests from chosen values, by IBM's rules for
// the formats (zoned, packed and binary numbers, code page 037 text), and
// the exact decimal text each value must come out as.
#pragma once

#include <cstdint>
#include <random>
#include <string>

namespace ebcdic {

struct Gen {
  std::mt19937_64 rng;
  explicit Gen(unsigned long long seed) : rng(seed) {}
  unsigned long long Below(unsigned long long n) { return rng() % n; }
  // Mostly anything in range, now and then an end of it or zero.
  long long Value(long long lo, long long hi) {
    switch (Below(8)) {
      case 0:
        return lo;
      case 1:
        return hi;
      case 2:
        return lo < 0 ? 0 : lo;
      default:
        return lo + (long long)Below((unsigned long long)(hi - lo) + 1);
    }
  }
};

inline long long Pow10(int n) {
  long long p = 1;
  while (n-- > 0) p *= 10;
  return p;
}

// The decimal text of digits / 10^scale: the point and every scale digit,
// no leading zeros, no sign for zero.
inline std::string Decimal(std::string digits, bool minus, int scale) {
  size_t lead = digits.find_first_not_of('0');
  digits.erase(0, lead == std::string::npos ? digits.size() : lead);
  bool zero = digits.empty();
  if (digits.size() <= (size_t)scale) digits.insert(0, (size_t)scale + 1 - digits.size(), '0');
  if (zero && scale == 0) digits = "0";
  if (scale > 0) digits.insert(digits.size() - (size_t)scale, ".");
  return (minus && !zero ? "-" : "") + digits;
}

// Digits of |value| as a string of n characters.
inline std::string Digits(long long value, int n) {
  unsigned long long m = value < 0 ? 0ULL - (unsigned long long)value : (unsigned long long)value;
  std::string d = std::to_string(m);
  return std::string((size_t)n - d.size(), '0') + d;
}

inline std::string Decimal(long long value, int scale) {
  return Decimal(Digits(value, 1 + (int)std::to_string(value).size()), value < 0, scale);
}

// The sign on the last digit's zone: C or D, and F is a plus too.
inline std::string Zoned(const std::string &d, bool minus, Gen &g) {
  std::string out;
  for (char c : d) out += (char)(0xF0 + (c - '0'));
  int zone = minus ? 0xD0 : (g.Below(2) ? 0xC0 : 0xF0);
  out.back() = (char)(zone + (d.back() - '0'));
  return out;
}

inline std::string Zoned(long long v, int n, Gen &g) { return Zoned(Digits(v, n), v < 0, g); }

inline std::string LeadingSeparate(const std::string &d, bool minus) {
  std::string out(1, minus ? (char)0x60 : (char)0x4E);  // EBCDIC - and +
  for (char c : d) out += (char)(0xF0 + (c - '0'));
  return out;
}

inline std::string LeadingSeparate(long long v, int n) { return LeadingSeparate(Digits(v, n), v < 0); }

// Every plus and minus sign nibble; an unsigned field's is F.
inline std::string Packed(std::string d, bool minus, bool is_signed, Gen &g) {
  if (d.size() % 2 == 0) d.insert(0, "0");
  static const int kPlus[] = {0xC, 0xA, 0xE, 0xF}, kMinus[] = {0xD, 0xB};
  int sign = !is_signed ? 0xF : minus ? kMinus[g.Below(2)] : kPlus[g.Below(4)];
  std::string out;
  for (size_t i = 0; i + 1 < d.size(); i += 2) out += (char)((d[i] - '0') << 4 | (d[i + 1] - '0'));
  out += (char)((d.back() - '0') << 4 | sign);
  return out;
}

inline std::string Packed(long long v, int n, bool is_signed, Gen &g) { return Packed(Digits(v, n), v < 0, is_signed, g); }

// Big-endian, two's complement for a negative value.
inline std::string Binary(unsigned long long bits, int bytes) {
  std::string out;
  for (int i = bytes - 1; i >= 0; --i) out += (char)(bits >> (8 * i) & 0xFF);
  return out;
}

// Characters of code page 037 and their UTF-8: letters, digits, a blank,
// bytes CSV must quote, and letters beyond ASCII.
struct Char {
  unsigned char ebcdic;
  const char *utf8;
};
inline constexpr Char kChars[] = {
    {0xC1, "A"}, {0xC9, "I"}, {0xD1, "J"}, {0xE9, "Z"}, {0x81, "a"}, {0xA9, "z"}, {0xF0, "0"}, {0xF9, "9"},
    {0x40, " "}, {0x6B, ","}, {0x7F, "\""}, {0x4B, "."}, {0x51, "\xC3\xA9"}, {0x4A, "\xC2\xA2"}, {0xDC, "\xC3\xBC"},
};

inline std::string Text(int n, Gen &g, std::string *utf8) {
  std::string out;
  for (int i = 0; i < n; ++i) {
    const auto &c = kChars[g.Below(sizeof kChars / sizeof kChars[0])];
    out += (char)c.ebcdic;
    *utf8 += c.utf8;
  }
  return out;
}

}  // namespace ebcdic
