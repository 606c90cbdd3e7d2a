// --range START-END: the records of one piece of a file, for an engine that
// shares a file out among many runs; the pieces' outputs, joined in order,
// are the output of one run on the whole file.
#include <climits>
#include <cstring>
#include <string>

#include "decode/digits.h"
#include "job/job.h"
#include "quarnel/quarnel.h"

namespace job {

using qrn::INPUT_FILE, qrn::INPUT_FILE_PTR, qrn::RANGE, qrn::RANGE_END, qrn::RANGE_START;
using qrn::Fail, qrn::kRangeToEnd, qrn::kStatusRefused, qrn::Len;

namespace {

// Decimal digits, at least one, at most the largest offset a file can have.
bool Offset(const char **s, unsigned long long *v) {
  const char *stop = nullptr;
  if (decode::ParseDecimal(*s, *s + strlen(*s), (unsigned long long)LLONG_MAX, v, &stop) != decode::Decimal::kOk)
    return false;
  *s = stop;
  return true;
}

}  // namespace

bool ParseRange(const char *s, unsigned long long *start, unsigned long long *end) {
  unsigned long long a, b = kRangeToEnd;
  if (!Offset(&s, &a) || *s++ != '-') return false;
  if (*s && !Offset(&s, &b)) return false;
  if (*s || a > b) return false;
  *start = a;
  *end = b;
  return true;
}

bool TakeRange(const char *s) {
  if (!ParseRange(s, &RANGE_START, &RANGE_END)) return false;
  RANGE = 1;
  return true;
}

void RangeNeedsFile() {
  Fail(kStatusRefused, nullptr,
       " Failed to open INPUT FILE %.*s\n"
       "Option --range reads a file, not standard input, a pipe or a terminal\n",
       Len(INPUT_FILE), INPUT_FILE.data());
}

std::string RecordPlace(unsigned long long n, long long at) {
  const long long offset = plat::InFileOffset(INPUT_FILE_PTR, at);
  const unsigned long long length = Make().record_length;
  const unsigned long long head = qrn::SKIP_HEAD;
  std::string place = std::to_string(n);
  // A range that begins in the head begins at the first record.
  if (RANGE_START > head && length)
    place = std::to_string(((unsigned long long)offset - head) / length + 1);
  else if (RANGE_START > head)
    place += " of the range";
  return place + " at byte " + std::to_string(offset);
}

}  // namespace job
