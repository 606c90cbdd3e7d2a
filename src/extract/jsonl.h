// The JSON Lines form (--json): a record an object on a line of its own,
// keyed by its fields' names in layout order; text fields are strings,
// numbers JSON numbers in the digits the other forms write.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>

#include "extract/fields.h"
#include "extract/forms.h"
#include "extract/plan.h"
#include "extract/typed.h"

namespace extract {

// A code page's byte as the bytes of a JSON string: its UTF-8, escaped,
// stored kJsonFieldStore bytes at a time; narrow as the page's own, for
// the bytes that stay one byte.
struct JsonChar {
  unsigned char b[qrn::kJsonFieldStore];
  unsigned char n;
};
struct JsonPage {
  JsonChar of[256];
  unsigned char narrow[256];  // the one byte, or decode::kWideByte
};

// A byte below 0x80 in a JSON string; the bytes written.
inline size_t JsonAscii(unsigned char *d, unsigned char c) {
  if (c >= 0x20 && c != '"' && c != '\\') {
    d[0] = c;
    return 1;
  }
  static const char kShort[] = "\"\"\\\\\bb\ff\nn\rr\tt";
  d[0] = '\\';
  for (size_t i = 0; i + 1 < sizeof kShort; i += 2) {
    if ((unsigned char)kShort[i] != c) continue;
    d[1] = (unsigned char)kShort[i + 1];
    return 2;
  }
  static const char kHex[] = "0123456789abcdef";
  memcpy(d + 1, "u00", 3);
  d[4] = (unsigned char)kHex[c >> 4];
  d[5] = (unsigned char)kHex[c & 15];
  return 6;
}

// The character of UTF-8 at s, whose n > 0 bytes begin with one of 0x80 or
// more: its length when well formed; else, negated, the length of its
// maximal subpart, the bytes one U+FFFD stands for.
inline int Utf8At(const unsigned char *s, size_t n) {
  const unsigned char c = s[0];
  unsigned char lo = 0x80, hi = 0xBF;
  int need;
  if (c >= 0xC2 && c <= 0xDF) {
    need = 1;
  } else if (c >= 0xE0 && c <= 0xEF) {
    need = 2;
    if (c == 0xE0) lo = 0xA0;  // else overlong
    if (c == 0xED) hi = 0x9F;  // else a surrogate
  } else if (c >= 0xF0 && c <= 0xF4) {
    need = 3;
    if (c == 0xF0) lo = 0x90;  // else overlong
    if (c == 0xF4) hi = 0x8F;  // else beyond U+10FFFF
  } else {
    return -1;
  }
  for (int i = 1; i <= need; ++i) {
    if ((size_t)i >= n || s[i] < lo || s[i] > hi) return -i;
    lo = 0x80;
    hi = 0xBF;
  }
  return need + 1;
}

// Text as the bytes of a JSON string, without its quotes: escaped, and
// each maximal subpart that is no UTF-8 as U+FFFD, which sets bad. At most
// kJsonPerByte bytes a byte.
inline size_t JsonEscape(unsigned char *d, const unsigned char *s, size_t size, bool &bad) {
  size_t k = 0;
  for (size_t i = 0; i < size;) {
    if (s[i] < 0x80) {
      k += JsonAscii(d + k, s[i++]);
      continue;
    }
    const int len = Utf8At(s + i, size - i);
    if (len < 0) {
      memcpy(d + k, "\xEF\xBF\xBD", 3);
      k += 3;
      i += (size_t)-len;
      bad = true;
      continue;
    }
    // JavaScript ends a line at U+2028 and U+2029, inside a string too.
    if (len == 3 && s[i] == 0xE2 && s[i + 1] == 0x80 && (s[i + 2] & 0xFE) == 0xA8) {
      memcpy(d + k, s[i + 2] == 0xA8 ? "\\u2028" : "\\u2029", 6);
      k += 6;
    } else {
      for (int j = 0; j < len; ++j) d[k + (size_t)j] = s[i + (size_t)j];
      k += (size_t)len;
    }
    i += (size_t)len;
  }
  return k;
}

// Whether the text holds a byte that a JSON string cannot take as it is:
// a control, a quote, a backslash, or one of 0x80 or more, whose UTF-8 is
// to be looked at. With one_piece the bytes behind a short field may be read.
#if defined(QUARNEL_SSE2)
inline unsigned JsonSpecials16(const unsigned char *p) {
  plat::Lanes16 v = plat::Load16(p);
  plat::Lanes16 quote_or_backslash = plat::Or16(plat::Equal16(v, '"'), plat::Equal16(v, '\\'));
  return plat::Mask16(plat::Or16(plat::SignedBelow16(v, 0x20), quote_or_backslash));
}
#endif

inline bool NeedsEscape(const unsigned char *s, size_t size, bool one_piece) {
#if defined(QUARNEL_SSE2)
  if (size < 16 && one_piece) return (JsonSpecials16(s) & ((1u << size) - 1)) != 0;
  if (size >= 16) {
    for (size_t at = 0; at + 16 <= size; at += 16)
      if (JsonSpecials16(s + at) != 0) return true;
    return JsonSpecials16(s + size - 16) != 0;
  }
#else
  (void)one_piece;
#endif
  for (size_t i = 0; i < size; ++i)
    if (s[i] < 0x20 || s[i] >= 0x80 || s[i] == '"' || s[i] == '\\') return true;
  return false;
}

// Where a field of megabytes may be cut, near end, for a look at the
// interrupt: before a byte that is no continuation byte, or after four of
// them, so that no character and no maximal subpart is cut.
inline size_t JsonCut(const unsigned char *s, size_t end, size_t size) {
  if (end >= size) return size;
  for (size_t back = 0; back <= 3; ++back)
    if ((s[end - back] & 0xC0) != 0x80) return end - back;
  return end;
}

inline size_t BigJsonText(unsigned char *d, const unsigned char *s, size_t size, bool &cut, bool &bad) {
  size_t k = 0;
  for (size_t at = 0; at < size;) {
    if ((cut = plat::ProcInterrupted())) return k;
    const size_t to = JsonCut(s, at + kBigField, size);
    k += JsonEscape(d + k, s + at, to - at, bad);
    at = to;
  }
  return k;
}

// A text field's string without its quotes: most need nothing, and are
// copied as CopyText copies them.
template <bool kInPlace>
[[gnu::always_inline]] inline size_t JsonText(unsigned char *d, const unsigned char *s, size_t size, bool one_piece,
                                              bool &cut, bool &bad) {
  if (size > kBigField) return BigJsonText(d, s, size, cut, bad);
  if (!NeedsEscape(s, size, one_piece)) {
    CopyText<kInPlace>(d, s, size, one_piece, cut);
    return size;
  }
  return JsonEscape(d, s, size, bad);
}

inline size_t JsonDecodeRun(const JsonPage &page, const unsigned char *s, size_t size, unsigned char *d) {
  size_t k = 0;
  for (size_t i = 0; i < size; ++i) {
    const JsonChar &c = page.of[s[i]];
    memcpy(d + k, c.b, sizeof c.b);
    k += c.n;
  }
  return k;
}

// A field decoded from the page into a string's bytes, a field of
// megabytes a block at a time; a short one first tried as Decode does.
[[gnu::always_inline]] inline size_t JsonDecode(const JsonPage &page, const unsigned char *s, size_t size,
                                                unsigned char *d, bool &cut) {
  if (size <= kShortText) {
    unsigned char any = 0;
#pragma GCC unroll 8
    for (size_t i = 0; i < size; ++i) any |= d[i] = page.narrow[s[i]];
    if (!(any & decode::kWideByte)) return size;
  }
  if (size <= kBigField) return JsonDecodeRun(page, s, size, d);
  size_t m = 0;
  for (size_t at = 0; at < size; at += kBigField) {
    if ((cut = plat::ProcInterrupted())) return m;
    m += JsonDecodeRun(page, s + at, size - at < kBigField ? size - at : kBigField, d + m);
  }
  return m;
}

struct JsonLines {
  static constexpr qrn::Form kForm = qrn::Form::kJson;

  // The field's key: the first holds the record's opening brace. The keys
  // are kept with kSlack bytes to spare behind the last.
  static size_t KeyRoom(const Plan &plan, int field) {
    return plan.key_at[field + 1] - plan.key_at[field] + qrn::kSlack;
  }
  [[gnu::always_inline]] static size_t Key(unsigned char *d, const Plan &plan, int field) {
    const size_t at = plan.key_at[field], n = plan.key_at[field + 1] - at;
    if (n <= qrn::kSlack)
      memcpy(d, plan.keys + at, qrn::kSlack);
    else
      Copy(d, plan.keys + at, n);
    return n;
  }

  template <bool kInPlace>
  [[gnu::always_inline]] static size_t Text(unsigned char *d, const unsigned char *s, size_t size, bool one_piece,
                                            bool &cut, int field) {
    bool bad = false;
    d[0] = '"';
    size_t m = JsonText<kInPlace>(d + 1, s, size, one_piece, cut, bad);
    if (bad) qrn::CountReplaced(field);
    d[m + 1] = '"';
    d[m + 2] = ',';
    return m + 3;
  }
  [[gnu::always_inline]] static size_t DecodedText(unsigned char *d, const unsigned char *s, size_t size,
                                                   const Page &page, bool, bool &cut) {
    size_t m = JsonDecode(*page.json, s, size, d + 1, cut);
    d[0] = '"';
    d[m + 1] = '"';
    d[m + 2] = ',';
    return m + 3;
  }
  // An empty or dropped value is null; a bad one kept as X'...' a string,
  // and so is one that keeps its leading zeros, which a JSON number cannot.
  static size_t Number(unsigned char *d, int field, const unsigned char *rec, size_t len) {
    size_t size = qrn::NumberText(field, rec, len, d);
    if (size == 0) {
      memcpy(d, "null,", 5);
      return 5;
    }
    if (d[0] == 'X' || qrn::FIELD_TYPE[field].num.keep_zeros) {
      memmove(d + 1, d, size);
      d[0] = '"';
      d[++size] = '"';
      ++size;
    }
    d[size] = ',';
    return size + 1;
  }
  static size_t End(unsigned char *out, size_t n, int rows, bool) {
    if (rows == 0) {
      out[0] = '{';
      out[1] = '}';
      return 2;
    }
    out[n - 1] = '}';  // for the comma after the last field
    return n;
  }

  // No header line: --header is refused with --json.
  static constexpr bool kNameCommas = false;
  static constexpr bool CommaAfterNames(bool) { return false; }
  static void Name(const HeaderSink &, const std::string &, const qrn::FieldEntry &) {}
};

}  // namespace extract
