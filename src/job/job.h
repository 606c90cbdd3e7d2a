// The job: what the switches and the loaded layout ask of a run, as one
// value. The same value every time once the layout is loaded.
#pragma once

#include "decode/codepage.h"
#include "platform/infile.h"
#include "quarnel/quarnel.h"
#include "records/records.h"

namespace job {

struct Job {
  plat::InMode framing;  // how the input is cut into records
  unsigned long long record_length;  // of a fixed record; 0 for lines and descriptor words
  records::Rules rules;              // of descriptor words and length fields
  unsigned long long skip_head, skip_tail;
  bool ranged;
  unsigned long long range_start, range_end;
  qrn::Form form;
  bool trim, droplast, lf_only, header;
  const decode::CodePage *code_page;  // nullptr: bytes stay bytes
  bool chars;  // the table counts UTF-8 characters, not bytes
  qrn::BadData bad_data;
  bool typed;
  long long copybook_length;
  bool occurs_shift;  // --occurs shift
  int jobs;
};

// The job as the switches and the loaded layout say it; after loading,
// the same value every time.
Job Make();

// The table is a copybook's, its records of that length (Make reads fixed
// records of it unless --record, --raw or --rdw says otherwise); a --record
// shorter is refused.
void UseCopybookLength(long long length);

// --length-field's field, found by its name among the copybook's fields
// (type nullptr: none is): its bytes and what it holds, a whole number;
// refused otherwise.
void UseLengthField(long long offset, long long length, const qrn::FieldType *type);

}  // namespace job
