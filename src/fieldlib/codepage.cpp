/*
 * Knows no code pages: the lookup gives nullptr for every name, and text is copied byte for byte.
 * CodePageName reads through its pointer, so it must not get that nullptr.
 */
#include "fieldlib/codepage.h"

#include <cstring>

namespace fld {

struct CodePage {
  const char *name;
};

const CodePage *FindCodePage(const char *) { return nullptr; }
const char *CodePageList() { return ""; }
const char *CodePageName(const CodePage *cp) { return cp->name; }
bool CodePageIsEbcdic(const CodePage *) { return false; }

size_t DecodeText(const CodePage *, const unsigned char *src, size_t n, unsigned char *dst) {
  memcpy(dst, src, n);
  return n;
}

bool IsBlankByte(const CodePage *, unsigned char byte) { return byte == ' ' || byte == '\t'; }

}  // namespace fld
