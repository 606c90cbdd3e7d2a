#include "extract/typed.h"

namespace qrn {

namespace {

const char *KindName(decode::NumKind kind) {
  switch (kind) {
    case decode::NumKind::kZoned:
      return "zoned decimal";
    case decode::NumKind::kPacked:
      return "packed decimal";
    default:
      return "binary number";
  }
}

}  // namespace

thread_local constinit TypedTally *block_tally = nullptr;

namespace {

[[noreturn]] void TellBad(int field, const unsigned char *bytes, size_t have, long long at) {
  const FieldEntry &e = TABLE[field];
  std::string hex(2 * have, '\0');
  decode::WriteHex(bytes, have, hex.data());
  const std::string &name = FIELD_NAME[field];
  const char *cut = have < (size_t)e.FIELD_LENGTH ? ", cut short by the end of the record" : "";
  FailRecord("Bad %s in field %.*s of record %s, bytes %lld-%lld: X'%s'%s\n", KindName(FIELD_TYPE[field].num.kind),
             Len(name), name.data(), job::RecordPlace(NUMBER_OF_INPUT_REC, at).c_str(), e.START_OFFSET + 1,
             e.START_OFFSET + e.FIELD_LENGTH, hex.c_str(), cut);
}

[[noreturn]] void TellShort(size_t len, long long at) {
  const std::string place = job::RecordPlace(NUMBER_OF_INPUT_REC, at);
  if (RECORD_LENGTH == (unsigned long long)COPYBOOK_LENGTH)
    FailRecord("Record %s is %zu bytes; the copybook says %lld\n", place.c_str(), len, COPYBOOK_LENGTH);
  FailRecord("Record %s is %zu bytes; --record says %llu\n", place.c_str(), len, RECORD_LENGTH);
}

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

void TellFault(const TypedTally &t) {
  if (t.field < 0) TellShort(t.size, t.at);
  TellBad(t.field, t.bytes.data(), t.size, t.at);
}

}  // namespace qrn
