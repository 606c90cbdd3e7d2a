// The forms an output record takes, and the room a record can need in each:
// the one place where the size of an output record is reckoned.
#pragma once

#include <cstddef>

#include "decode/numbers.h"
#include "decode/utf8.h"

namespace qrn {

enum class Form {
  kPlain,   // the fields run together
  kQuoted,  // -d: each field in double quotes and followed by a comma
  kCsv,     // --csv: commas between fields, quotes only where needed
  kJson,    // --json: JSON Lines, an object a record
};

// OUTPUT_REC_SIZE before any field: room for the record's end.
constexpr unsigned long long kRecordBase = 2;

// The most bytes one input byte of a decoded text field becomes: a code
// page's character in UTF-8.
constexpr unsigned long long kDecodedPerByte = 3;

// The most bytes one character of a field takes with --chars: a UTF-8
// sequence.
constexpr unsigned long long kCharRoom = decode::kMostCharBytes;

// In JSON a byte can become \u00XX, and a decoded character is written
// from a table a store of kJsonFieldStore bytes at a time.
constexpr unsigned long long kJsonPerByte = 6;
constexpr unsigned long long kJsonFieldStore = 8;

// A JSON key of a name of n bytes: escaped, in quotes, with its colon, and
// the record's opening brace before the first; copied kSlack bytes at a
// time when short.
constexpr unsigned long long JsonKeyRoom(unsigned long long n) { return kJsonPerByte * n + 4; }

// Bytes a field of the declared length can take: its quotes and comma
// around it; decoded, each byte as much as kDecodedPerByte; in CSV every
// byte may be a quote, written twice.
constexpr unsigned long long FieldRoom(Form form, unsigned long long length, bool decoded = false) {
  if (form == Form::kJson) return kJsonPerByte * length + kJsonFieldStore + 3;
  unsigned long long bytes = decoded ? kDecodedPerByte * length : length;
  return (form == Form::kCsv ? 2 * bytes : bytes) + 3;
}

// A number field's text, or with --bad-data hex its bytes as X'...', and
// its quotes and comma; the digits never need CSV's quotes.
constexpr unsigned long long NumberRoom(unsigned long long length) {
  return (2 * length + 3 > decode::kNumberRoom ? 2 * length + 3 : decode::kNumberRoom) + 3;
}

// A short field is copied as one piece of this many bytes, whatever its
// length; the room asked for a record keeps this much to spare behind its
// declared size, so that such a copy lands inside it.
constexpr size_t kSlack = 16;
constexpr size_t kSpare = 16;
static_assert(kSpare >= kSlack, "a field's one-piece copy must land inside the room asked for");

// The room asked of the output buffer to build a record in place.
constexpr unsigned long long InPlaceRoom(unsigned long long declared) { return declared + kSpare; }

// A record too large for that is built in OUTPUT_REC, which starts at most
// this large and grows as the fields need: a declared length far beyond the
// data costs no memory.
constexpr size_t kFirstOutputRoom = 1 << 16;
constexpr size_t FirstOutputRoom(unsigned long long declared) {
  return (declared < kFirstOutputRoom ? (size_t)declared : kFirstOutputRoom) + kSpare;
}

}  // namespace qrn
