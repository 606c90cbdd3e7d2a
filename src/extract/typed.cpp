/*
 * Keeps the counts and the first fault of a block of typed records. While records are built,
 * block_tally points at a tally from NewTally, and being per thread it is written without a lock.
 * AddTally later moves the counts into the run's totals and zeroes them for the next block.
 */
#include "extract/typed.h"

#include <algorithm>

namespace qrn {

thread_local constinit TypedTally *block_tally = nullptr;
thread_local constinit const RecordPlaces *record_places = nullptr;

namespace {

// Only the first fault is kept: the records stop there.
TypedTally *FirstFault() {
  TypedTally *t = block_tally;
  if (!t || t->failed) return nullptr;
  // Set first, this also stops CountEmpty and the other counters for the rest of the block.
  t->failed = true;
  return t;
}

// The most bytes a bad number's report can show.
size_t LongestNumber() {
  size_t most = 0;
  for (int field = 0; field < TABLE_REC; ++field)
    if (FIELD_TYPE[field].number && (size_t)TABLE[field].FIELD_LENGTH > most) most = (size_t)TABLE[field].FIELD_LENGTH;
  return most;
}

}  // namespace

bool Tallied() { return TYPED || OutputForm() == Form::kJson; }

TypedTally NewTally() {
  TypedTally t;
  t.empty.assign((size_t)TABLE_REC, 0);
  t.bad.assign((size_t)TABLE_REC, 0);
  t.replaced.assign((size_t)TABLE_REC, 0);
  // Room is made once here, so that BadValue only copies.
  t.bytes.assign(LongestNumber(), 0);
  return t;
}

void BadValue(int field, const unsigned char *rec, size_t have, int count_node) {
  TypedTally *t = FirstFault();
  if (!t) return;
  t->field = field;
  t->start = PlaceOf(field).START_OFFSET;
  t->count_node = count_node;
  t->size = have < t->bytes.size() ? have : t->bytes.size();
  for (size_t i = 0; i < t->size; ++i) t->bytes[i] = rec[t->start + i];
}

size_t UncountedText(int field, const unsigned char *rec, unsigned char *d) {
  const RecordPlaces *p = record_places;
  // Expects record_places to be set and the field not kThere; past this line the field is a bad
  // count.
  if (p->presence[field] == Presence::kMissing) return 0;
  return BadText(field, rec, (size_t)p->table[field].FIELD_LENGTH, d, p->bad_count[field]);
}

void ShortRecord(size_t len) {
  TypedTally *t = FirstFault();
  if (!t) return;
  t->field = -1;
  t->count_node = -1;
  t->size = len;
}

void AddTally(TypedTally &t) {
  for (int field = 0; field < TABLE_REC; ++field) {
    EMPTY_COUNT[field] += t.empty[(size_t)field];
    BAD_COUNT[field] += t.bad[(size_t)field];
    REPLACED_COUNT[field] += t.replaced[(size_t)field];
  }
  OTHER_SEGMENTS += t.other;
  // Zeroed like the vectors below, or the next call would add the same records again; failed stays
  // as it is.
  t.other = 0;
  std::fill(t.empty.begin(), t.empty.end(), 0);
  std::fill(t.bad.begin(), t.bad.end(), 0);
  std::fill(t.replaced.begin(), t.replaced.end(), 0);
}

}  // namespace qrn
