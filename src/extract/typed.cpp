#include "extract/typed.h"
#include "run/faults.h"

namespace qrn {

thread_local constinit TypedTally *block_tally = nullptr;

namespace {

// Only the first fault of a block is kept: the worker stops there.
TypedTally *FirstFault() {
  TypedTally *t = block_tally;
  if (t->failed) return nullptr;
  t->failed = true;
  return t;
}

}  // namespace

void BadValue(int field, const unsigned char *rec, size_t have) {
  if (!block_tally) TellBad(field, rec + TABLE[field].START_OFFSET, have, plat::InRecordAt(INPUT_FILE_PTR));
  TypedTally *t = FirstFault();
  if (!t) return;
  t->field = field;
  t->size = have < t->bytes.size() ? have : t->bytes.size();
  for (size_t i = 0; i < t->size; ++i) t->bytes[i] = rec[TABLE[field].START_OFFSET + i];
}

void ShortRecord(size_t len) {
  if (!block_tally) TellShort(len, plat::InRecordAt(INPUT_FILE_PTR));
  TypedTally *t = FirstFault();
  if (!t) return;
  t->field = -1;
  t->size = len;
}

void AddTally(const TypedTally &t) {
  for (int field = 0; field < TABLE_REC; ++field) {
    EMPTY_COUNT[field] += t.empty[(size_t)field];
    BAD_COUNT[field] += t.bad[(size_t)field];
  }
}

}  // namespace qrn
