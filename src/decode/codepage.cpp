#include "decode/codepage.h"

#include <cstdint>
#include <cstring>

namespace decode {

// Who numbered the page: a prefix of its name says so.
enum class Family { kEbcdic, kPc, kWindows, kIso };

struct CodePage {
  const char *name;
  const unsigned char (*utf8)[4];  // a byte's UTF-8 sequence, then its length
  Family family;
  bool ascii;  // bytes 0x00-0x7F are themselves
};

namespace {

#include "decode/codepages.inc"

inline char Lower(char c) { return c >= 'A' && c <= 'Z' ? (char)(c - 'A' + 'a') : c; }

// Whether name begins with prefix, in any case; *rest is what follows it and
// one '-' or '_' behind it.
bool Prefix(const char *name, const char *prefix, const char **rest) {
  size_t k = 0;
  for (; prefix[k]; ++k)
    if (Lower(name[k]) != prefix[k]) return false;
  if (name[k] == '-' || name[k] == '_') ++k;
  *rest = name + k;
  return true;
}

// The number as the page's name has it, leading zeros and '_' for '-'
// forgiven: "0037" is "037", "8859_1" is "8859-1".
bool SameNumber(const char *given, const char *page) {
  while (*given == '0') ++given;
  while (*page == '0') ++page;
  for (; *given && *page; ++given, ++page)
    if (*given != *page && !(*given == '_' && *page == '-')) return false;
  return !*given && !*page;
}

// What a prefix may name: "windows" only Windows pages and "iso" only ISO
// pages, so that "windows-037" is no EBCDIC page; "cp" and "ibm" any but
// an ISO page; a number alone, any page.
constexpr unsigned Of(Family f) { return 1u << (unsigned)f; }
constexpr unsigned kAllButIso = Of(Family::kEbcdic) | Of(Family::kPc) | Of(Family::kWindows);
const struct {
  const char *prefix;
  unsigned families;
} kPrefixes[] = {
    {"ibm", kAllButIso}, {"cp", kAllButIso}, {"windows", Of(Family::kWindows)}, {"iso", Of(Family::kIso)}};

}  // namespace

const CodePage *FindCodePage(const char *name) {
  const char *number = name;
  unsigned families = kAllButIso | Of(Family::kIso);
  for (const auto &p : kPrefixes) {
    if (!Prefix(name, p.prefix, &number)) continue;
    families = p.families;
    break;
  }
  if (!*number) return nullptr;
  for (const CodePage &cp : kPages)
    if ((families & Of(cp.family)) && SameNumber(number, cp.name)) return &cp;
  return nullptr;
}

const char *CodePageList() {
  return "  EBCDIC          037, 273, 277, 278, 280, 284, 285, 297, 500, 871, 1047,\n"
         "                  1140 to 1149\n"
         "  PC and Windows  437, 850, 852, 858, 1250, 1252\n"
         "  ISO             8859-1, 8859-15\n";
}

const char *CodePageName(const CodePage *cp) { return cp->name; }

bool CodePageIsEbcdic(const CodePage *cp) { return cp->family == Family::kEbcdic; }

namespace {

// One byte that is not ASCII, or any byte of an EBCDIC page. Short of the
// last byte the whole entry is stored at once, its length byte beyond the
// sequence overwritten by the next.
inline size_t PutByte(const unsigned char (*utf8)[4], unsigned char b, unsigned char *d, bool last) {
  const unsigned char *e = utf8[b];
  if (!last) {
    memcpy(d, e, 4);
  } else {
    for (unsigned k = 0; k < e[3]; ++k) d[k] = e[k];
  }
  return e[3];
}

// The length of the run of ASCII bytes at s, eight at a time.
inline size_t AsciiRun(const unsigned char *s, size_t n) {
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t w;
    memcpy(&w, s + i, 8);
    if (w & 0x8080808080808080ull) break;
  }
  while (i < n && s[i] < 0x80) ++i;
  return i;
}

// Per page: each byte that is one byte of UTF-8 as that byte, every other
// as 0x80, which no such byte is.
struct Narrow {
  unsigned char to[256];
};
constexpr size_t kPageCount = sizeof kPages / sizeof kPages[0];
constexpr unsigned char kWide = kWideByte;

const Narrow *NarrowTables() {
  static const auto tables = [] {
    struct All {
      Narrow page[kPageCount];
    } all{};
    for (size_t p = 0; p < kPageCount; ++p)
      for (int b = 0; b < 256; ++b) all.page[p].to[b] = kPages[p].utf8[b][3] == 1 ? kPages[p].utf8[b][0] : kWide;
    return all;
  }();
  return tables.page;
}

}  // namespace

size_t DecodeText(const CodePage *cp, const unsigned char *src, size_t n, unsigned char *dst) {
  const unsigned char(*utf8)[4] = cp->utf8;
  size_t k = 0;
  size_t i = 0;
  if (cp->ascii) {
    // Text in these pages is mostly ASCII: runs of it are copied as they are.
    while (i < n) {
      size_t run = AsciiRun(src + i, n - i);
      memcpy(dst + k, src + i, run);
      k += run;
      i += run;
      for (; i < n && src[i] >= 0x80; ++i) k += PutByte(utf8, src[i], dst + k, i + 1 == n);
    }
    return k;
  }
  // EBCDIC text is mostly letters, digits and blanks, one byte each in
  // UTF-8: eight such bytes are looked up with no dependence between them,
  // the first wider one ending the run.
  const unsigned char *to = NarrowTables()[cp - kPages].to;
  while (i < n) {
    for (; i + 8 <= n; i += 8) {
      unsigned char eight[8];  // a local, which no store to dst can change
      unsigned char any = 0;
      for (int j = 0; j < 8; ++j) any |= eight[j] = to[src[i + j]];
      if (any & kWide) break;
      memcpy(dst + k, eight, 8);
      k += 8;
    }
    for (; i < n && !(to[src[i]] & kWide); ++i) dst[k++] = to[src[i]];
    for (; i < n && (to[src[i]] & kWide); ++i) k += PutByte(utf8, src[i], dst + k, i + 1 == n);
  }
  return k;
}

bool IsBlankByte(const CodePage *cp, unsigned char byte) {
  const unsigned char *e = cp->utf8[byte];
  return e[3] == 1 && e[0] <= ' ';
}

const unsigned char *NarrowBytes(const CodePage *cp) { return NarrowTables()[cp - kPages].to; }

bool DecodesTo(const CodePage *cp, unsigned char byte, char c) {
  const unsigned char *e = cp->utf8[byte];
  return e[3] == 1 && e[0] == (unsigned char)c;
}

}  // namespace decode
