// The code pages and the number decoders on arbitrary bytes, against plain
// models: no crash; a field decoded whole is its bytes decoded one by one,
// valid UTF-8 of at most three bytes a byte; a number's text is what exact
// integer arithmetic on the same bytes gives, or the same refusal.
//
// Input: byte 0 holds the kind (bits 0-1: zoned, packed, binary, float), S
// (bit 2), where a zoned sign stands (bits 3-5, SignAt order; kind 3 is a
// float, IEEE's with bit 3, or with bit 4 an edited number) and EBCDIC
// (bit 7: for an edited number, its text through the code page);
// byte 1 the scale (signed, -20 to 30); byte 2 the picture's digits (0 to
// 31), which bound no number, and, for the text, the code page; the rest is
// the field.
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "decode/codepage.h"
#include "decode/numbers.h"
#include "model.h"

using namespace decode;

namespace {

const char *const kPages[] = {"037",  "273",  "277",  "278",  "280",  "284",  "285",  "297",    "500",    "871",
                              "1047", "1140", "1141", "1142", "1143", "1144", "1145", "1146",   "1147",   "1148",
                              "1149", "437",  "850",  "852",  "858",  "1250", "1252", "8859-1", "8859-15"};

// Whether s is UTF-8 of whole characters, each at most three bytes.
bool Utf8(const std::string &s) {
  for (size_t i = 0; i < s.size();) {
    unsigned char c = (unsigned char)s[i];
    size_t n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : 0;
    if (n == 0 || i + n > s.size()) return false;
    for (size_t k = 1; k < n; ++k)
      if (((unsigned char)s[i + k] & 0xC0) != 0x80) return false;
    i += n;
  }
  return true;
}

void CheckText(const CodePage *cp, const std::string &f) {
  std::string whole(kMaxUtf8PerByte * f.size(), '\0');
  whole.resize(DecodeText(cp, (const unsigned char *)f.data(), f.size(), (unsigned char *)whole.data()));
  std::string bytewise;
  for (unsigned char b : f) {
    unsigned char one[kMaxUtf8PerByte];
    size_t n = DecodeText(cp, &b, 1, one);
    CHECK(n >= 1 && n <= kMaxUtf8PerByte);
    std::string s((const char *)one, n);
    CHECK(IsBlankByte(cp, b) == (s.size() == 1 && (unsigned char)s[0] <= 0x20));
    bytewise += s;
  }
  CHECK(whole == bytewise);
  CHECK(Utf8(whole));
}

// The model: the value as one integer, then its text by division.
using Int = unsigned __int128;

struct Model {
  NumResult result = NumResult::kBad;
  std::string text;
};

std::string Decimal(Int v) {
  std::string s;
  do {
    s.insert(s.begin(), (char)('0' + (int)(v % 10)));
    v /= 10;
  } while (v);
  return s;
}

Int Pow10(int n) {
  Int p = 1;
  while (n-- > 0) p *= 10;
  return p;
}

std::string Text(Int mag, bool minus, int scale) {
  std::string s = minus && mag != 0 ? "-" : "";
  if (scale <= 0) return s + Decimal(mag) + (mag != 0 ? std::string((size_t)-scale, '0') : "");
  std::string frac = Decimal(mag % Pow10(scale));
  return s + Decimal(mag / Pow10(scale)) + "." + std::string((size_t)scale - frac.size(), '0') + frac;
}

// With --keep-zeros: every one of the field's width digits, the zeros in
// front too; a P on the right adds its zeros to any of them.
std::string KeptText(Int mag, bool minus, int scale, size_t width) {
  std::string digits = Decimal(mag);
  if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
  std::string s = minus && mag != 0 ? "-" : "";
  if (scale <= 0) return s + digits + (width > 0 ? std::string((size_t)-scale, '0') : "");
  if (digits.size() <= (size_t)scale) digits.insert(0, (size_t)scale + 1 - digits.size(), '0');
  return s + digits.substr(0, digits.size() - (size_t)scale) + "." + digits.substr(digits.size() - (size_t)scale);
}

// A zoned byte's digit and sign, -1 when it is none.
int ZoneDigit(unsigned char b, bool ebcdic, bool punched, bool *minus) {
  int hi = b >> 4, lo = b & 15;
  if (ebcdic) {
    if (lo > 9) return -1;
    if (hi == 0xF) return lo;
    if (!punched || hi < 0xA) return -1;
    *minus = hi == 0xB || hi == 0xD;
    return lo;
  }
  if (b >= '0' && b <= '9') return b - '0';
  if (!punched) return -1;
  const std::string plus = "{ABCDEFGHI", neg = "}JKLMNOPQR", low = "pqrstuvwxy";
  if (plus.find((char)b) != std::string::npos) return (int)plus.find((char)b);
  for (const std::string *t : {&neg, &low}) {
    if (t->find((char)b) != std::string::npos) {
      *minus = true;
      return (int)t->find((char)b);
    }
  }
  return -1;
}

// A float: IBM's value is exact in a long double of 64 bits or more, and
// the machine's conversion rounds it once, to nearest even; IEEE's bits
// are the value. The text is the shortest that reads back.
static_assert(LDBL_MANT_DIG >= 64, "an IBM fraction of 56 bits must be exact");

template <class T>
Model FloatText(T v) {
  Model m;
  if (!std::isfinite(v)) return m;
  if (v == 0) v = 0;
  char text[64];
  m.text.assign(text, std::to_chars(text, text + sizeof text, v).ptr);
  if constexpr (sizeof(T) == 4)
    CHECK(std::strtof(m.text.c_str(), nullptr) == v);
  else
    CHECK(std::strtod(m.text.c_str(), nullptr) == v);
  m.result = NumResult::kOk;
  return m;
}

Model ExpectFloat(const NumFormat &sp, const std::string &f) {
  uint64_t u = 0;
  for (unsigned char c : f) u = u << 8 | c;
  const size_t n = f.size();
  Model none;
  if (n == 0) none.result = NumResult::kEmpty;
  if (n != 4 && n != 8) return none;
  if (sp.ieee) {
    if (n == 4) {
      uint32_t w = (uint32_t)u;
      float v;
      memcpy(&v, &w, 4);
      return FloatText(v);
    }
    double v;
    memcpy(&v, &u, 8);
    return FloatText(v);
  }
  const int bits = n == 4 ? 24 : 56;
  long double x = std::ldexp((long double)(u & (((uint64_t)1 << bits) - 1)), 4 * ((int)(u >> bits & 0x7F) - 64) - bits);
  if (u >> (bits + 7)) x = -x;
  // Past the largest the conversion is undefined: the model's own test.
  // Nearer the largest than the power of two above, it rounds down to it.
  const long double most = n == 4 ? (long double)FLT_MAX : (long double)DBL_MAX;
  if (std::fabs(x) > most) {
    const long double next = n == 4 ? std::ldexp(1.0L, 128) : std::ldexp(1.0L, 1024);
    if (std::fabs(x) >= (most + next) / 2) return Model();
    x = x < 0 ? -most : most;
  }
  return n == 4 ? FloatText((float)x) : FloatText((double)x);
}

// An edited number: its text as ASCII without the characters that carry
// no value, then every way of parting it into what stands in front (a
// sign, a $, both in either order), the number, and what stands behind,
// one sign and one $ in all; the number digits with at most one point.
bool Digital(const std::string &body) {
  size_t point = body.find('.');
  if (point != std::string::npos && body.find('.', point + 1) != std::string::npos) return false;
  return body.find_first_not_of("0123456789.") == std::string::npos;
}

int SignOf(const std::string &end, int *money) {  // 0 none, 1 plus, 2 minus, -1 not an end
  int sign = 0;
  std::string u;
  for (char c : end)
    if (c != ',') u += (char)(c >= 'a' && c <= 'z' ? c - 32 : c);
  for (size_t i = 0; i < u.size();) {
    if (u[i] == '$') {
      ++*money;
      ++i;
    } else if (sign == 0 && (u[i] == '+' || u[i] == '-')) {
      sign = u[i++] == '+' ? 1 : 2;
    } else if (sign == 0 && (u.compare(i, 2, "CR") == 0 || u.compare(i, 2, "DB") == 0)) {
      sign = 2;
      i += 2;
    } else {
      return -1;
    }
  }
  return sign;
}

// A comma among the decimals where the picture has one there; one among
// the whole digits with as many of them behind it as one of the picture's.
bool CommasAsPictured(const NumFormat &sp, const std::string &body) {
  const size_t point = body.find('.');
  const std::string whole = body.substr(0, point);
  int digits = sp.implied ? -sp.scale : 0;  // behind a V, the last digits are decimals
  for (char c : whole) digits += c != ',';
  for (size_t i = 0, before = 0; i < body.size(); ++i) {
    if (body[i] != ',') {
      before += i < whole.size();
      continue;
    }
    const int behind = i > whole.size() || digits < (int)before ? 0 : digits - (int)before;
    if (behind >= 32 || !(sp.commas >> behind & 1)) return false;
  }
  return true;
}

Model ExpectEdited(const NumFormat &sp, const std::string &f) {
  Model m;
  auto all = [&](char c) { return f.find_first_not_of(c) == std::string::npos; };
  if (f.empty() || all(sp.ebcdic ? '\x40' : ' ') || all('\0')) {
    m.result = NumResult::kEmpty;
    return m;
  }
  if (sp.digits > 31 || sp.scale < 0 || sp.scale > sp.digits) return m;
  std::string t;
  bool stars = false;
  for (size_t i = 0; i < f.size(); ++i) {
    unsigned char one[kMaxUtf8PerByte];
    size_t k = sp.page ? DecodeText(sp.page, (const unsigned char *)&f[i], 1, one) : 1;
    char c = sp.page ? (char)one[0] : f[i];
    if (k != 1 || (unsigned char)c >= 0x80) return m;
    stars |= c == '*';
    if (c == ' ' || c == '\0' || c == '/' || c == '*' || (c == '0' && i < 64 && (sp.zeros >> i & 1)))
      continue;
    t += c;
  }
  for (size_t a = 0; a <= t.size(); ++a) {
    for (size_t b = a; b <= t.size(); ++b) {
      int money = 0, front = SignOf(t.substr(0, a), &money), back = SignOf(t.substr(b), &money);
      std::string body = t.substr(a, b - a), grouped;
      body.erase(0, body.find_first_not_of(','));
      body.erase(body.find_last_not_of(',') + 1);
      grouped.swap(body);
      for (char c : grouped)
        if (c != ',') body += c;
      if (front < 0 || back < 0 || (front && back) || money > 1 || !Digital(body)) continue;
      if (body.find_first_of("0123456789") == std::string::npos && !(stars && sp.stars)) continue;
      size_t point = body.find('.');
      if (sp.implied && point != std::string::npos) return m;
      std::string whole = body.substr(0, point), frac = point == std::string::npos ? "" : body.substr(point + 1);
      whole.erase(0, whole.find_first_not_of('0') == std::string::npos ? whole.size() : whole.find_first_not_of('0'));
      if ((int)whole.size() > sp.digits - (sp.implied ? 0 : sp.scale) || (int)frac.size() > sp.scale) return m;
      if (!CommasAsPictured(sp, grouped)) return m;
      const bool minus = front == 2 || back == 2;
      if (minus && !sp.is_signed) return m;
      Int mag = 0;
      const size_t pad = sp.implied ? 0 : (size_t)sp.scale - frac.size();
      for (char c : whole + frac + std::string(pad, '0')) mag = mag * 10 + (Int)(c - '0');
      m.result = NumResult::kOk;
      m.text = Text(mag, minus, sp.scale);
      return m;
    }
  }
  return m;
}

Model Expect(const NumFormat &sp, const std::string &f) {
  if (sp.kind == NumKind::kFloat) return ExpectFloat(sp, f);
  if (sp.kind == NumKind::kEdited) return ExpectEdited(sp, f);
  Model m;
  const size_t n = f.size();
  auto all = [&](char c) { return f.find_first_not_of(c) == std::string::npos; };
  if (n > 0 && sp.kind != NumKind::kBinary && sp.blank_zero && all(sp.ebcdic ? '\x40' : ' ')) {
    const size_t width = (size_t)(sp.digits < 31 ? sp.digits : 31);
    m.text = sp.keep_zeros ? KeptText(0, false, sp.scale, width) : Text(0, false, sp.scale);
    if (m.text.size() <= kNumberRoom) m.result = NumResult::kOk;
    return m;
  }
  if (n == 0 || (sp.kind != NumKind::kBinary && (all(sp.ebcdic ? '\x40' : ' ') || all('\0')))) {
    m.result = NumResult::kEmpty;
    return m;
  }
  Int mag = 0;
  size_t width = 0;  // the digits the field holds
  bool minus = false;
  if (sp.kind == NumKind::kBinary) {
    if (n != 2 && n != 4 && n != 8) return m;
    uint64_t u = 0;
    for (unsigned char c : f) u = u << 8 | c;
    if (sp.is_signed && (f[0] & 0x80)) {
      minus = true;
      mag = ((Int)1 << (8 * n)) - u;
    } else {
      mag = u;
    }
  } else if (sp.kind == NumKind::kPacked) {
    if (n > 16) return m;
    width = 2 * n - 1;
    for (size_t i = 0; i < n; ++i) {
      int hi = (unsigned char)f[i] >> 4, lo = f[i] & 15;
      if (hi > 9) return m;
      mag = mag * 10 + (Int)hi;
      if (i + 1 < n) {
        if (lo > 9) return m;
        mag = mag * 10 + (Int)lo;
      } else {
        if (lo < 0xA) return m;
        minus = lo == 0xB || lo == 0xD;
      }
    }
  } else {
    SignAt at = sp.sign == SignAt::kNone ? SignAt::kTrailing : sp.sign;
    std::string digits = f;
    if (at == SignAt::kLeadingSeparate || at == SignAt::kTrailingSeparate) {
      if (n < 2) return m;
      char sign = at == SignAt::kLeadingSeparate ? f.front() : f.back();
      digits = at == SignAt::kLeadingSeparate ? f.substr(1) : f.substr(0, n - 1);
      if (sign != (sp.ebcdic ? '\x4E' : '+') && sign != (sp.ebcdic ? '\x60' : '-')) return m;
      minus = sign == (sp.ebcdic ? '\x60' : '-');
    }
    if (digits.size() > 31) return m;
    width = digits.size();
    for (size_t i = 0; i < digits.size(); ++i) {
      bool punched = (at == SignAt::kTrailing && i + 1 == digits.size()) || (at == SignAt::kLeading && i == 0);
      int d = ZoneDigit((unsigned char)digits[i], sp.ebcdic, punched, &minus);
      if (d < 0) return m;
      mag = mag * 10 + (Int)d;
    }
  }
  if (minus && !sp.is_signed) return m;
  std::string t = sp.keep_zeros ? KeptText(mag, minus, sp.scale, width) : Text(mag, minus, sp.scale);
  if (t.size() > kNumberRoom) return m;
  m.result = NumResult::kOk;
  m.text = t;
  return m;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 3) return 0;
  std::string field((const char *)data + 3, size - 3);
  const CodePage *cp = FindCodePage(kPages[data[2] % (sizeof kPages / sizeof *kPages)]);
  CHECK(cp);
  CheckText(cp, field);

  if (field.size() > 40) field.resize(40);
  NumFormat sp;
  int kind = data[0] & 3;
  sp.kind = kind == 0 ? NumKind::kZoned : kind == 1 ? NumKind::kPacked : kind == 2 ? NumKind::kBinary : NumKind::kFloat;
  sp.ieee = (data[0] >> 3) & 1;
  sp.is_signed = (data[0] >> 2) & 1;
  int at = (data[0] >> 3) & 7;
  sp.sign = (SignAt)(at > 4 ? 0 : at);
  sp.ebcdic = (data[0] >> 7) & 1;
  int scale = (int8_t)data[1];
  sp.scale = scale < -20 ? -20 : scale > 30 ? 30 : scale;
  sp.digits = (data[2] >> 3) % 32;
  // Bit 6: --keep-zeros on a zoned or packed field; with bit 2 of the
  // third byte BLANK WHEN ZERO on a zoned one too.
  sp.keep_zeros = (data[0] >> 6 & 1) && (sp.kind == NumKind::kZoned || sp.kind == NumKind::kPacked);
  sp.blank_zero = sp.keep_zeros && sp.kind == NumKind::kZoned && (data[2] >> 2 & 1);
  // Kind 3 with bit 4: an edited number, a scale it can have, its inserted
  // zeros from bit 5, its text through the code page with EBCDIC.
  if (kind == 3 && (data[0] >> 4 & 1)) {
    sp.kind = NumKind::kEdited;
    sp.scale = data[1] % (sp.digits + 1);
    sp.zeros = data[0] >> 5 & 1 ? 0x38 : 0;
    sp.commas = data[1] >> 7 ? 0x49 : 0x08;  // ZZZ,ZZZ,ZZ9 and more
    sp.implied = data[1] >> 6 & 1;
    sp.stars = data[1] >> 5 & 1;
    sp.page = sp.ebcdic ? cp : nullptr;
  }

  char text[kNumberRoom];
  size_t len = 12345;
  NumResult got = DecodeNumber(sp, (const unsigned char *)field.data(), field.size(), text, &len);
  Model want = Expect(sp, field);
  CHECK(got == want.result);
  CHECK(got == NumResult::kOk ? std::string(text, len) == want.text : len == 0);
  return 0;
}
