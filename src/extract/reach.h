// CSV's one look a record: the bytes its text fields reach, looked at
// together for any that needs quotes. Most records have none, and then no
// field is looked at again.
#pragma once

#include <cstddef>

#include "extract/fields.h"
#include "job/job.h"

namespace extract {

// A piece of the record read in one load: where it begins, and a bit for
// each of its bytes that a text field takes.
struct ReachPiece {
  unsigned at;
  unsigned own;
};

struct QuoteReach;
using QuoteLook = bool (*)(const QuoteReach &reach, const unsigned char *rec, size_t len);

struct QuoteReach {
  const ReachPiece *pieces;  // in ascending order, none overlapping
  size_t n;
  size_t end;  // where the last piece ends
  QuoteLook none;  // the look, for the width of piece that the processor runs
  // Each of the bytes that need quotes, as many times as a piece is wide.
  alignas(32) unsigned char lanes[4][32];
};

// The reach of the table's text fields for the job, made on the main
// thread before any worker starts; nullptr when each field is to be looked
// at by itself: not CSV, a code page with more than one byte for a
// special character, fields placed by a record's counts, a field that
// reaches too far, or no vector steps.
const QuoteReach *MakeReach(const job::Job &job, const Special &special);

// Whether no byte that a text field reaches in the record needs quotes;
// false too for a record shorter than a piece, whose fields are then
// looked at one by one.
inline bool NoneNeedQuotes(const QuoteReach &reach, const unsigned char *rec, size_t len) {
  return reach.none(reach, rec, len);
}

}  // namespace extract
