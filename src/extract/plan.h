// The extraction's plan: what a record's fields become, compiled once from
// the job and the table in force, and read by every Build.
#pragma once

#include <cstddef>
#include <string>

#include "extract/fields.h"
#include "extract/forms.h"
#include "job/job.h"
#include "quarnel/quarnel.h"

namespace extract {

// Why a record was not built: its output could not grow, an interrupt
// came inside a field of megabytes, or a typed record was found short or
// bad. What to do about it is the writer's.
// A record of no segment asked for is no fault: it is left out, counted.
enum class Fault { kNone, kNoMemory, kInterrupt, kBadRecord, kOtherSegment };
struct Built {
  size_t n;  // the bytes built
  Fault fault;
};

// More room for out, growing the buffer behind it to need bytes at least:
// out and room moved there, or false.
using Grow = bool (*)(size_t need, unsigned char **out, size_t *room);

struct CharMap;
struct QuoteReach;

struct Plan {
  int rows;
  const qrn::FieldEntry *table;
  const qrn::FieldType *types;
  const std::string *names;
  // --json: every field's key, field's from key_at[field] to key_at[field + 1].
  const unsigned char *keys;
  const size_t *key_at;
  Page page;  // cp nullptr: the fields are not decoded
  // CSV: the bytes the text fields reach, looked at once a record;
  // nullptr: each field is looked at by itself.
  const QuoteReach *reach;
  const CharMap *chars;  // nullptr: the table counts bytes, not characters
  qrn::Form form;
  bool trim, typed, droplast;
  // A typed record shorter than this is no record: fixed records are all
  // whole; 0 when records have no fixed length.
  unsigned long long short_below;
  unsigned long long declared;  // OUTPUT_REC_SIZE: the most a record takes
  // The tables that a count in the record counts; nullptr: every field
  // stands where the table says. shift: --occurs shift.
  const qrn::Occurs *occurs;
  bool shift;
  // Records told apart by a field (SEGMENT_ROWS): each fills its own
  // segment's fields; one of no segment given is left out.
  bool segments;
  Grow grow;                    // for a record built outside the output's buffer
};

// The bytes a field declares, before a record cuts them: a start of 0
// takes one byte less.
inline void DeclaredSpan(const qrn::FieldEntry &e, long long &from, long long &to) {
  from = e.START_OFFSET;
  to = from + e.FIELD_LENGTH;
  if (from < 0) from = 0;
}

// The plan for the job and the table in force. Made on the main thread,
// before any worker starts: the page's bytes are made here and only read
// after.
Plan Compile(const job::Job &job, Grow grow);

// The header line's names, each in the form's dress, without its line end.
void HeaderNames(const Plan &plan, const HeaderSink &sink);
// The name the header gives a field that has none: FIELD1, FIELD2, ...
std::string UnnamedField(int field);

}  // namespace extract
