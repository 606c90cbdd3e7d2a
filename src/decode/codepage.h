// Single-byte code pages decoded to UTF-8: mainframe EBCDIC, PC and Windows
// pages and the Latin ISO pages, each a table of 256 UTF-8 sequences built
// into the program.
#pragma once

#include <cstddef>

namespace decode {

struct CodePage;

// The page of that name: its number alone ("37", "037", "1252", "8859-1")
// or with a prefix in any case ("cp037", "IBM037", "ibm-037", "CP1252",
// "ISO-8859-1", "iso8859-15"). nullptr when there is no such page.
const CodePage *FindCodePage(const char *name);

// The pages FindCodePage knows, lines of text for the message that refuses
// another.
const char *CodePageList();

// The page's own name, as the list shows it ("037", "1252", "8859-1").
const char *CodePageName(const CodePage *cp);

// EBCDIC pages write digits as 0xF0-0xF9 and a blank as 0x40; zoned
// numbers follow the page's zones.
bool CodePageIsEbcdic(const CodePage *cp);

// The most UTF-8 bytes one byte of any page becomes.
constexpr size_t kMaxUtf8PerByte = 3;

// Decodes n bytes of src into dst, which has room for kMaxUtf8PerByte * n
// bytes; returns the bytes written. Each byte becomes what iconv makes of
// it; one that the page leaves undefined, and iconv refuses, becomes U+FFFD
// (EF BF BD), so that a field keeps one character a byte and the output
// stays UTF-8.
size_t DecodeText(const CodePage *cp, const unsigned char *src, size_t n, unsigned char *dst);

// Whether the byte decodes to U+0020 or below: a blank, NUL or another
// control character, what --trim takes off a field's ends.
bool IsBlankByte(const CodePage *cp, unsigned char byte);

// The page's 256 bytes, each that is one byte of UTF-8 as that byte and
// every other as kWideByte, which no such byte is: for a caller's own short
// path, DecodeText being the whole rule.
constexpr unsigned char kWideByte = 0x80;
const unsigned char *NarrowBytes(const CodePage *cp);

// Whether the byte decodes to the ASCII character c.
bool DecodesTo(const CodePage *cp, unsigned char byte, char c);

}  // namespace decode
