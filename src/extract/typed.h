// Typed fields: a field table from a copybook, numbers decoded in the
// record, bad values told or counted.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "decode/digits.h"
#include "decode/numbers.h"
#include "quarnel/quarnel.h"

namespace qrn {

// What a worker's block of typed records counted, and the fault it stopped
// at: the writer, not the worker, adds the counts and tells the fault, when
// the block's turn comes, so that both are those of one thread.
struct TypedTally {
  std::vector<unsigned long long> empty, bad;  // TABLE_REC each
  std::vector<unsigned long long> replaced;    // text not UTF-8, in JSON
  unsigned long long other = 0;  // records of no segment asked for
  bool failed = false;
  int field = -1;   // the bad field; -1 for a short record
  size_t size = 0;  // the bad field's bytes held, or the short record's length
  long long start = 0;  // the bad field's first byte in its record
  int count_node = -1;  // a count its table does not take: the table's node in OCCURS
  long long at = 0;  // where that record begins: a position of the input
  std::vector<unsigned char> bytes;  // the bad field's, room for the longest
};
// The tally of the records being built on this thread: a block's, or on
// one thread the run's own, set before its first record (a ring of one
// slot). nullptr where no typed run is built.
extern thread_local constinit TypedTally *block_tally;

// A tally counting from nothing, with room for the fields in TABLE.
TypedTally NewTally();

// Where a record's counts put its fields (extract/occurs.h): each one's
// place in the record, and whether it is there, past its table's count (a
// missing value, written as an empty number is), or a count its table does
// not take (a bad value), with that table's node in OCCURS.
enum class Presence : unsigned char { kThere, kMissing, kBadCount };
struct RecordPlaces {
  const FieldEntry *table;
  const Presence *presence;
  const int *bad_count;
};
// The places of the record being built on this thread; nullptr: the
// fields stand where TABLE says.
extern thread_local constinit const RecordPlaces *record_places;
inline const FieldEntry &PlaceOf(int field) {
  const RecordPlaces *p = record_places;
  return p ? p->table[field] : TABLE[field];
}

// A number that does not hold one, with --bad-data stop: kept in the tally,
// for the writer to tell; the record is not written. A field cut by the
// record's end has only its first `have` bytes. count_node: the field
// holds a number, but one its table's count may not be.
void BadValue(int field, const unsigned char *rec, size_t have, int count_node = -1);
// A typed record shorter than its records are: an error, not a record.
void ShortRecord(size_t len);
// The writer's part, at the tally's turn: its counts into the run's, and
// from nothing again; its fault is told by TellFault (run/faults.h).
void AddTally(TypedTally &t);

// An empty value, counted in this thread's tally; a record found short or
// bad counts nothing more.
inline size_t CountEmpty(int field) {
  TypedTally *t = block_tally;
  if (t && !t->failed) ++t->empty[(size_t)field];
  return 0;
}

// A text value with bytes not UTF-8 written as U+FFFD, counted as CountEmpty
// counts.
inline void CountReplaced(int field) {
  TypedTally *t = block_tally;
  if (t && !t->failed) ++t->replaced[(size_t)field];
}

// Whether the records are counted in tallies: typed values, or the JSON
// form's text.
bool Tallied();

// A bad value's text into d, as --bad-data says: nothing, or X'...'; under
// stop kept for the writer to tell. Counted bad in this thread's tally.
inline size_t BadText(int field, const unsigned char *rec, size_t have, unsigned char *d, int count_node = -1) {
  if (BAD_DATA == BadData::kStop) {
    BadValue(field, rec, have, count_node);
    return 0;  // the record is dropped by its writer
  }
  TypedTally *tally = block_tally;
  if (tally && !tally->failed) ++tally->bad[(size_t)field];
  if (BAD_DATA == BadData::kEmpty) return 0;
  d[0] = 'X';
  d[1] = '\'';
  size_t n = 2 + decode::WriteHex(rec + PlaceOf(field).START_OFFSET, have, (char *)d + 2);
  d[n++] = '\'';
  return n;
}

// A field the record's counts leave out, or a count they find bad: nothing
// (uncounted), or the count as a bad value.
size_t UncountedText(int field, const unsigned char *rec, unsigned char *d);

// The field's text for a number field into d (room NumberRoom): the number,
// nothing when it is empty, bad and so wanted, or missing from a short
// record, X'...' for a bad value with --bad-data hex. The bytes written.
[[gnu::always_inline]] inline size_t NumberText(int field, const unsigned char *rec, size_t len, unsigned char *d) {
  const RecordPlaces *p = record_places;
  if (p && p->presence[field] != Presence::kThere) [[unlikely]]
    return UncountedText(field, rec, d);
  const FieldEntry &e = p ? p->table[field] : TABLE[field];
  const FieldType &t = FIELD_TYPE[field];
  size_t have = (size_t)e.FIELD_LENGTH;
  size_t n = 0;
  if ((unsigned long long)e.START_OFFSET + (unsigned long long)e.FIELD_LENGTH > len) {
    if ((unsigned long long)e.START_OFFSET >= len) return CountEmpty(field);
    // Cut by the record's end: the number it held is lost, not empty.
    have = len - (size_t)e.START_OFFSET;
  } else {
    decode::NumResult r = decode::DecodeNumber(t.num, rec + e.START_OFFSET, have, (char *)d, &n);
    if (r == decode::NumResult::kOk) return n;
    if (r == decode::NumResult::kEmpty) return CountEmpty(field);
  }
  return BadText(field, rec, have, d);
}

}  // namespace qrn
