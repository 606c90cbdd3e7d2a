#include "job/job.h"

namespace job {

// The input mode is decided here alone. A copybook describes records of
// its length, read raw, unless lines or descriptor words are asked for.
Job Make() {
  Job j;
  const bool by_copybook = qrn::TYPED && !qrn::RECORD_LENGTH && !qrn::RDW && !qrn::RAW;
  j.record_length = by_copybook ? (unsigned long long)qrn::COPYBOOK_LENGTH : qrn::RECORD_LENGTH;
  j.framing = qrn::RDW                  ? (qrn::BDW ? plat::InMode::kRdwBlocked : plat::InMode::kRdw)
              : j.record_length         ? plat::InMode::kRecord
              : qrn::RAW || by_copybook ? plat::InMode::kRaw
                                        : plat::InMode::kText;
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
  j.jobs = qrn::JOBS;
  return j;
}

void UseCopybookLength(long long length) {
  qrn::TYPED = 1;
  qrn::COPYBOOK_LENGTH = length;
  if (qrn::RECORD_LENGTH && qrn::RECORD_LENGTH < (unsigned long long)length)
    qrn::Fail(qrn::kStatusRefused, nullptr, "The copybook's records are %lld bytes; --record %llu is shorter\n",
              length, qrn::RECORD_LENGTH);
}

}  // namespace job
