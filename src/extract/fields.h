// The field helpers every form shares: copies, the CSV quote test, the
// decoding of a text field. Inline, in a header: each is a few
// instructions of a record's loop.
#pragma once

#include <cstddef>
#include <cstring>

#include "decode/codepage.h"
#include "platform/calls.h"
#include "platform/simd.h"
#include "extract/room.h"

namespace extract {

// Fields are mostly short: fixed-size copies the compiler inlines beat a
// call to memcpy for each.
inline void Copy(unsigned char *d, const unsigned char *s, size_t n) {
  if (n > 32) {
    memcpy(d, s, n);
  } else if (n >= 16) {
    memcpy(d, s, 16);
    memcpy(d + n - 16, s + n - 16, 16);
  } else if (n >= 8) {
    memcpy(d, s, 8);
    memcpy(d + n - 8, s + n - 8, 8);
  } else if (n >= 4) {
    memcpy(d, s, 4);
    memcpy(d + n - 4, s + n - 4, 4);
  } else {
    for (size_t i = 0; i < n; ++i) d[i] = s[i];
  }
}

// What --trim takes off a field's ends: the blank and every control
// character below it, NUL included (LOW-VALUES padding).
inline bool Blank(unsigned char c) { return c <= ' '; }

inline bool AllLow(const unsigned char *s, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (s[i] != 0) return false;
  return true;
}

// The bytes that make a CSV field need its quotes.
constexpr char kSpecialChars[4] = {'"', ',', '\r', '\n'};
struct Special {
  unsigned char b[4] = {'"', ',', '\r', '\n'};  // one byte for each of kSpecialChars
  bool one_each = true;                        // else b is not used
  bool is[256] = {};
  constexpr Special() {
    for (unsigned char c : b) is[c] = true;
  }
};
inline constexpr Special kSpecial;

// Whether the field holds a byte that needs quotes. With one_piece the
// bytes behind a short field may be read too.
#if defined(QUARNEL_SSE2)
// The bytes among the 16 at p that need quotes, one bit each.
inline unsigned Specials16(const unsigned char *p, const Special &sp) {
  plat::Lanes16 v = plat::Load16(p);
  plat::Lanes16 quote_or_comma = plat::Or16(plat::Equal16(v, sp.b[0]), plat::Equal16(v, sp.b[1]));
  plat::Lanes16 line_end = plat::Or16(plat::Equal16(v, sp.b[2]), plat::Equal16(v, sp.b[3]));
  return plat::Mask16(plat::Or16(quote_or_comma, line_end));
}
#endif

inline bool NeedsQuotes(const unsigned char *s, size_t size, bool one_piece, const Special &sp = kSpecial) {
#if defined(QUARNEL_SSE2)
  if (sp.one_each && size < 16 && one_piece) {
    // The 16 bytes read run past the field: only its own bits count.
    unsigned own = (1u << size) - 1;
    return (Specials16(s, sp) & own) != 0;
  }
  if (sp.one_each && size >= 16) {
    for (size_t at = 0; at + 16 <= size; at += 16)
      if (Specials16(s + at, sp) != 0) return true;
    // The last bytes in one more load, overlapping the piece before, not
    // one at a time.
    return Specials16(s + size - 16, sp) != 0;
  }
#else
  (void)one_piece;
#endif
  for (size_t i = 0; i < size; ++i)
    if (sp.is[s[i]]) return true;
  return false;
}

// A field of megabytes, copied a block at a time, so that an interrupt
// need not wait for the whole of it: the copy stops there and cut is set.
constexpr size_t kBigField = 1 << 20;
inline void CopyBig(unsigned char *d, const unsigned char *s, size_t n, bool &cut) {
  for (size_t at = 0; at < n; at += kBigField) {
    if ((cut = plat::ProcInterrupted())) return;
    memcpy(d + at, s + at, n - at < kBigField ? n - at : kBigField);
  }
}

// A field of megabytes is looked at, and quoted, a block at a time too.
inline bool BigNeedsQuotes(const unsigned char *s, size_t size, bool &cut, const Special &sp = kSpecial) {
  for (size_t at = 0; at < size; at += kBigField) {
    if ((cut = plat::ProcInterrupted())) return false;
    if (NeedsQuotes(s + at, size - at < kBigField ? size - at : kBigField, false, sp)) return true;
  }
  return false;
}

inline size_t BigCsvField(unsigned char *d, const unsigned char *s, size_t size, bool &cut) {
  if (!BigNeedsQuotes(s, size, cut)) {
    if (!cut) CopyBig(d, s, size, cut);
    return size;
  }
  size_t k = 0;
  d[k++] = '"';
  for (size_t at = 0; at < size; at += kBigField) {
    if ((cut = plat::ProcInterrupted())) return k;
    for (size_t i = at, end = size - at < kBigField ? size : at + kBigField; i < end; ++i) {
      d[k++] = s[i];
      if (s[i] == '"') d[k++] = '"';
    }
  }
  d[k++] = '"';
  return k;
}

// A CSV field: as it is, or in quotes with every quote in it doubled; the
// bytes written. With one_piece a short field may be copied as kSlack bytes.
inline size_t CsvField(unsigned char *d, const unsigned char *s, size_t size, bool one_piece, bool &cut) {
  if (size > kBigField) return BigCsvField(d, s, size, cut);
  if (!NeedsQuotes(s, size, one_piece)) {
    if (one_piece && size <= qrn::kSlack)
      memcpy(d, s, qrn::kSlack);
    else
      Copy(d, s, size);
    return size;
  }
  size_t k = 0;
  d[k++] = '"';
  for (size_t i = 0; i < size; ++i) {
    d[k++] = s[i];
    if (s[i] == '"') d[k++] = '"';
  }
  d[k++] = '"';
  return k;
}

// A text field's bytes as they are: a short field well inside the record
// (one_piece) as one fixed copy, a field of megabytes a block at a time.
template <bool kInPlace>
[[gnu::always_inline]] inline void CopyText(unsigned char *d, const unsigned char *s, size_t size, bool one_piece,
                                            bool &cut) {
  if (kInPlace && size <= qrn::kSlack && one_piece)
    memcpy(d, s, qrn::kSlack);
  else if (!kInPlace && size > kBigField)
    CopyBig(d, s, size, cut);
  else
    Copy(d, s, size);
}

// The code page a text field is decoded from, and what the builders read of
// it: the bytes that decode to one byte each, and those that need CSV's
// quotes.
struct JsonPage;
struct Page {
  const decode::CodePage *cp;
  const unsigned char *narrow;
  const Special *special;
  const JsonPage *json;  // the page's bytes as JSON's, made for --json only
};

// A field decoded, a field of megabytes a block at a time like CopyBig.
// Fields up to this long are first tried here, a byte at a time with no
// call: most are short and every byte of them one byte of UTF-8.
constexpr size_t kShortText = 32;

[[gnu::always_inline]] inline size_t Decode(const Page &page, const unsigned char *s, size_t size, unsigned char *d,
                                            bool &cut) {
  if (size <= kShortText) {
    const unsigned char *to = page.narrow;
    unsigned char any = 0;
    // Unrolled: the loop's own steps would be half of each byte's.
#pragma GCC unroll 8
    for (size_t i = 0; i < size; ++i) any |= d[i] = to[s[i]];
    if (!(any & decode::kWideByte)) return size;
  }
  if (size <= kBigField) return decode::DecodeText(page.cp, s, size, d);
  size_t m = 0;
  for (size_t at = 0; at < size; at += kBigField) {
    if ((cut = plat::ProcInterrupted())) return m;
    m += decode::DecodeText(page.cp, s + at, size - at < kBigField ? size - at : kBigField, d + m);
  }
  return m;
}

// A decoded CSV field: decoded where it goes, and when it needs them put
// in quotes with its quotes doubled, from the back so that no byte is
// overwritten before it moves. With one_piece the bytes behind a short
// field may be read.
[[gnu::always_inline]] inline size_t DecodedCsvField(unsigned char *d, const unsigned char *s, size_t size,
                                                     const Page &page, bool one_piece, bool &cut) {
  const Special &sp = *page.special;
  bool big = size > kBigField;
  if (big ? !BigNeedsQuotes(s, size, cut, sp) : !NeedsQuotes(s, size, one_piece, sp))
    return cut ? 0 : Decode(page, s, size, d, cut);
  size_t m = Decode(page, s, size, d, cut);
  size_t quotes = 0;
  for (size_t i = 0; i < m; ++i) quotes += d[i] == '"';
  size_t k = m + quotes + 2;
  d[--k] = '"';
  for (size_t i = m; i-- > 0;) {
    d[--k] = d[i];
    if (d[i] == '"') d[--k] = '"';
  }
  d[0] = '"';
  return m + quotes + 2;
}

// Whether the byte is a blank once decoded, when the field is.
template <bool kDecode>
inline bool BlankIn(const decode::CodePage *cp, unsigned char c) {
  if constexpr (kDecode) return decode::IsBlankByte(cp, c);
  return Blank(c);
}

}  // namespace extract
