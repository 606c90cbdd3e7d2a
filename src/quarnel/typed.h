// Typed fields: a field table from a copybook, numbers decoded in the
// record, bad values told or counted.
#pragma once

#include <cstddef>
#include <string>

#include "fieldlib/numbers.h"
#include "quarnel/quarnel.h"

namespace qrn {

// The table is a copybook's, its records of that length: fixed records of
// it unless --record, --raw or --rdw says otherwise; a --record shorter is
// refused.
void UseCopybookLength(long long length);

// A number that does not hold one, with --bad-data stop: the message, and
// the run ends with the records before it.
// A field cut by the record's end has only its first `have` bytes.
[[noreturn]] void BadValue(int field, const unsigned char *rec, size_t have);
// A typed record shorter than its records are: an error, not a record.
[[noreturn]] void ShortRecord(size_t len);

// The field's text for a number field into d (room NumberRoom): the number,
// nothing when it is empty, bad and so wanted, or missing from a short
// record, X'...' for a bad value with --bad-data hex. The bytes written.
inline size_t NumberText(int field, const unsigned char *rec, size_t len, unsigned char *d) {
  const FieldEntry &e = TABLE[field];
  const FieldType &t = FIELD_TYPE[field];
  size_t have = (size_t)e.FIELD_LENGTH;
  size_t n = 0;
  if ((unsigned long long)e.START_OFFSET + (unsigned long long)e.FIELD_LENGTH > len) {
    if ((unsigned long long)e.START_OFFSET >= len) {
      ++EMPTY_COUNT[field];
      return 0;
    }
    // Cut by the record's end: the number it held is lost, not empty.
    have = len - (size_t)e.START_OFFSET;
  } else {
    fld::NumResult r = fld::DecodeNumber(t.spec, rec + e.START_OFFSET, have, (char *)d, &n);
    if (r == fld::NumResult::kOk) return n;
    if (r == fld::NumResult::kEmpty) {
      ++EMPTY_COUNT[field];
      return 0;
    }
  }
  if (BAD_DATA == BadData::kStop) BadValue(field, rec, have);
  ++BAD_COUNT[field];
  if (BAD_DATA == BadData::kEmpty) return 0;
  static const char kHex[] = "0123456789ABCDEF";
  const unsigned char *s = rec + e.START_OFFSET;
  n = 0;
  d[n++] = 'X';
  d[n++] = '\'';
  for (size_t i = 0; i < have; ++i) {
    d[n++] = (unsigned char)kHex[s[i] >> 4];
    d[n++] = (unsigned char)kHex[s[i] & 15];
  }
  d[n++] = '\'';
  return n;
}

// The summary's lines for the fields that had empty or bad values.
void TypedSummary();

}  // namespace qrn
