// COBOL copybooks: the record layout a mainframe program declares, read into
// the fields of a job. Pure: text in, fields out, nothing touched.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "decode/numbers.h"

namespace qrn {

struct CopyField {
  std::string name;     // as written; OCCURS adds _1, _2, ... outermost first
  long long offset;     // first byte, from 0
  long long length;     // bytes in the record
  bool number;          // false: text, cut as it stands
  decode::NumFormat num;    // for a number; ebcdic is the run's to set
};

struct Copybook {
  std::vector<CopyField> fields;
  long long length = 0;  // the record's bytes, FILLER and redefined areas included
};

// A refusal: the line it stands on (from 1) and what is wrong. column_1:
// the line holds text in columns 1-7, as one written from column 1 would.
struct CopyError {
  long long line = 0;
  std::string why;
  bool column_1 = false;
};

// Where a line's text stands: columns 8-72, with columns 1-6 a sequence
// number and 7 the indicator, as on a card; or columns 1 to the line's end.
// Both end a line's text at a *> that is in no literal.
enum class CopyFormat { kFixed, kFree };

// The longest record a copybook may describe.
constexpr long long kMaxCopyRecord = 2147483647;

// Reads the copybook text into *book; false with *error when it holds what
// is not understood or not supported, or more than max_fields fields.
bool ParseCopybook(const char *text, size_t n, CopyFormat format, size_t max_fields, Copybook *book,
                   CopyError *error);

}  // namespace qrn
