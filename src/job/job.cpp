/*
 * Gathers the switches' global state into one Job, and puts into that state what a loaded copybook
 * settles. UseCopybookLength and UseLengthField have to run before Make, which takes the framing,
 * the record length and the length field's place from what they store.
 */
#include "job/job.h"

#include <climits>
#include <cstring>

#include "decode/digits.h"
#include "decode/numbers.h"

namespace job {

namespace {

// The length field's value, for the framer: false when it holds no number.
bool LengthValue(const unsigned char *bytes, size_t n, long long *value) {
  char text[decode::kNumberRoom];
  size_t len = 0;
  if (decode::DecodeNumber(qrn::LENGTH_NUM, bytes, n, text, &len) != decode::NumResult::kOk) return false;
  const char *p = text, *end = text + len;
  bool minus = p < end && *p == '-';
  if (minus) ++p;
  // The sign is taken off first and the limit is LLONG_MAX, so neither the cast nor the negation
  // can overflow: "-12" gives v = 12 and then -12. A negative value still returns true.
  unsigned long long v = 0;
  const char *stop = nullptr;
  decode::Decimal d = decode::ParseDecimal(p, end, (unsigned long long)LLONG_MAX, &v, &stop);
  // A value past any length there can be is a length all the same, and too long.
  if (d == decode::Decimal::kPast) v = (unsigned long long)LLONG_MAX;
  else if (d != decode::Decimal::kOk || stop != end) return false;
  *value = minus ? -(long long)v : (long long)v;
  return true;
}

records::Rules RulesInForce() {
  records::Rules r;
  r.little = qrn::RDW_LITTLE != 0;
  r.rdw_adjust = qrn::RDW_ADJUST;
  r.bdw_adjust = qrn::BDW_ADJUST;
  if (!qrn::LENGTH_FIELD.empty()) {
    r.field_at = qrn::LENGTH_AT;
    r.field_len = qrn::LENGTH_BYTES;
    r.field_value = LengthValue;
    // Points into LENGTH_FIELD itself, so that string must not change while a Job made from it is
    // in use.
    r.field_name = qrn::LENGTH_FIELD.c_str();
  }
  return r;
}

}  // namespace

// The input mode is decided here alone. A copybook describes records of
// its length, read raw, unless lines or descriptor words are asked for.
Job Make() {
  // Job has no default values: a field added to it has to be set here too.
  Job j;
  const bool by_field = !qrn::LENGTH_FIELD.empty();
  const bool by_copybook = qrn::TYPED && !qrn::RECORD_LENGTH && !qrn::RDW && !qrn::RAW && !by_field;
  j.record_length = by_copybook ? (unsigned long long)qrn::COPYBOOK_LENGTH : qrn::RECORD_LENGTH;
  // The order matters: ScanOptions sets RAW for --record as well, so the record length is tested
  // before RAW. A copybook of 80 bytes alone gives kRecord with 80; one of length 0 falls through
  // to kRaw.
  j.framing = qrn::RDW                  ? (qrn::BDW ? plat::InMode::kRdwBlocked : plat::InMode::kRdw)
              : by_field                ? plat::InMode::kLengthField
              : j.record_length         ? plat::InMode::kRecord
              : qrn::RAW || by_copybook ? plat::InMode::kRaw
                                        : plat::InMode::kText;
  j.rules = RulesInForce();
  j.skip_head = qrn::SKIP_HEAD;
  j.skip_tail = qrn::SKIP_TAIL;
  j.ranged = qrn::RANGE != 0;
  j.range_start = qrn::RANGE_START;
  j.range_end = qrn::RANGE_END;
  j.form = qrn::OutputForm();
  j.trim = qrn::TRIM != 0;
  j.droplast = qrn::DROPLAST != 0;
  j.lf_only = qrn::LF_ONLY != 0;
  j.header = qrn::HEADER != 0;
  j.code_page = qrn::CODE_PAGE;
  j.chars = qrn::CHARS != 0;
  j.bad_data = qrn::BAD_DATA;
  j.typed = qrn::TYPED != 0;
  j.copybook_length = qrn::COPYBOOK_LENGTH;
  j.occurs_shift = qrn::OCCURS_MODE == qrn::OccursMode::kShift;
  j.jobs = qrn::JOBS;
  return j;
}

void UseCopybookLength(long long length) {
  qrn::TYPED = 1;
  qrn::COPYBOOK_LENGTH = length;
  // A longer --record passes: with a copybook of 80 bytes, 100 is taken and 72 refused.
  if (qrn::RECORD_LENGTH && qrn::RECORD_LENGTH < (unsigned long long)length)
    qrn::Fail(qrn::kStatusRefused, nullptr, "The copybook's records are %lld bytes; --record %llu is shorter\n",
              length, qrn::RECORD_LENGTH);
}

void UseLengthField(long long offset, long long length, const qrn::FieldType *type) {
  const std::string &name = qrn::LENGTH_FIELD;
  if (name.empty()) return;
  const int n = qrn::Len(name);
  if (!type) qrn::Fail(qrn::kStatusRefused, nullptr, "The copybook has no field %.*s for --length-field\n", n, name.data());
  if (!type->number)
    qrn::Fail(qrn::kStatusRefused, nullptr, "Field %.*s of the copybook is text; --length-field needs a number\n", n,
              name.data());
  // Only a scale above zero means decimal places; zero and negative scales pass as whole numbers.
  if (type->num.scale > 0)
    qrn::Fail(qrn::kStatusRefused, nullptr,
              "Field %.*s of the copybook has decimal places; --length-field needs a whole number\n", n, name.data());
  qrn::LENGTH_AT = offset;
  qrn::LENGTH_BYTES = length;
  qrn::LENGTH_NUM = type->num;
}

}  // namespace job
