#include <cstring>
#include <utility>
#include <vector>

#include "decode/digits.h"
#include "records/getline.h"
#include "layout/field.h"
#include "quarnel/quarnel.h"

namespace qrn {

namespace {

constexpr long long kMaxNumber = 2147483647;
// No name or field line is that long; a longer one is refused as soon as it
// is, for it may never end (/dev/zero).
constexpr size_t kLongestLine = 16 << 20;

bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// The value of the leading digits, or -1 past kMaxNumber.
long long LeadingValue(const unsigned char *p, const unsigned char *end) {
  unsigned long long v;
  const char *stop;
  if (decode::ParseDecimal((const char *)p, (const char *)end, kMaxNumber, &v, &stop) == decode::Decimal::kPast)
    return -1;
  return (long long)v;
}

void UpperCase(unsigned char *p, size_t len) {
  for (size_t i = 0; i < len; ++i)
    if (p[i] >= 'a' && p[i] <= 'z') p[i] -= 32;
}

// The line without a UTF-8 byte-order mark in front; its new length.
size_t SkipByteOrderMark(unsigned char *p, size_t len) {
  static const unsigned char kMark[] = {0xEF, 0xBB, 0xBF};
  if (len < sizeof kMark || memcmp(p, kMark, sizeof kMark) != 0) return len;
  memmove(p, p + sizeof kMark, len - sizeof kMark + 1);  // the NUL behind it too
  return len - sizeof kMark;
}

}  // namespace

// Tokens are runs of bytes other than commas; the error line shows the line
// as far as the end of its first token. Letter case changes nothing here.
ControlError ParseFieldLine(const unsigned char *line, size_t len, FieldEntry *row, size_t *shown, size_t *name_at) {
  const unsigned char *end = line + len;
  const unsigned char *p = line;
  while (p < end && *p == ',') ++p;
  *shown = len;
  if (p == end || !IsDigit(*p)) {
    if (p < end) {
      const unsigned char *q = p;
      while (q < end && *q != ',') ++q;
      *shown = (size_t)(q - line);
    }
    return ControlError::kStartNotNumber;
  }
  const unsigned char *tok = p;
  while (p < end && *p != ',') ++p;
  *shown = (size_t)(p - line);
  long long start = LeadingValue(tok, p);
  if (start < 0) return ControlError::kStartTooBig;

  while (p < end && *p == ',') ++p;
  if (p == end || !IsDigit(*p)) return ControlError::kSizeNotNumber;
  tok = p;
  while (p < end && *p != ',') ++p;
  long long size = LeadingValue(tok, p);
  if (size < 0) return ControlError::kSizeTooBig;
  while (p < end && *p == ',') ++p;
  *name_at = (size_t)(p - line);

  row->START_OFFSET = start - 1;
  row->FIELD_LENGTH = size;
  return ControlError::kNone;
}

namespace {

// The control file's lines: the names, then the fields into *fields (the
// first kControlRows; the rest are counted only).
ControlError ParseControl(std::vector<layout::Field> *fields, size_t *shown) {
  bool first = true;
  for (;;) {
    size_t len;
    records::Got got;
    CONTROL_REC = records::getline(CONTROL_REC, &CONTROL_REC_SIZE, CONTROL_FILE_PTR, kLongestLine + 1, &len, &got,
                               records::Longer::kRefuse);
    if (got == records::Got::kTooLong) return ControlError::kLineTooLong;
    if (got == records::Got::kInterrupt) return ControlError::kInterrupted;
    if (got == records::Got::kNoMemory) return ControlError::kNoMemory;
    if (got == records::Got::kReadError) return ControlError::kReadFailed;
    if (got == records::Got::kEnd) return ControlError::kNone;
    if (first) {
      // Editors on some systems begin a text file with a byte-order mark.
      first = false;
      len = SkipByteOrderMark(CONTROL_REC, len);
      if (len == 0) continue;
    }
    if (INFO_REC < 2) {
      // Names are used as written: on Linux an upper-cased name would miss
      // every file with a lower-case letter in it.
      len = layout::DropBlanks(CONTROL_REC, len);
      (INFO_REC == 0 ? INPUT_FILE : OUTPUT_FILE).assign((const char *)CONTROL_REC, len);
    } else if (LAYOUT != Layout::kControl) {
      *shown = layout::DropBlanks(CONTROL_REC, len);
      return ControlError::kFieldsFromLayout;
    } else {
      len = layout::DropBlanks(CONTROL_REC, len);
      layout::Field field{};
      size_t name_at = len;
      ControlError e = ParseFieldLine(CONTROL_REC, len, &field.at, shown, &name_at);
      if (e != ControlError::kNone) {
        UpperCase(CONTROL_REC, len);  // the error line shows it so
        return e;
      }
      if (fields->size() < (size_t)kControlRows) {
        // The name as written, not upper-cased; kept only for a header,
        // --fields or keys.
        size_t name_len = layout::DropBlanks(CONTROL_REC + name_at, len - name_at);
        if (layout::KeepNames()) field.name.assign((const char *)CONTROL_REC + name_at, name_len);
        fields->push_back(std::move(field));
      }
    }
    ++INFO_REC;
  }
}

}  // namespace

ControlError ReadControl(size_t *shown) {
  INFO_REC = 0;
  std::vector<layout::Field> fields;
  ControlError e = ParseControl(&fields, shown);
  layout::Install(std::move(fields));
  return e;
}

size_t FurthestByte() {
  long long furthest = 0;
  for (int i = 0; i < TABLE_REC; ++i) {
    long long to = TABLE[i].START_OFFSET + TABLE[i].FIELD_LENGTH;
    if (TABLE[i].FIELD_LENGTH > 0 && to > furthest) furthest = to;
  }
  return CHARS ? (size_t)furthest * kCharRoom : (size_t)furthest;
}

}  // namespace qrn
