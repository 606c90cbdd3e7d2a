/*
 * Settles the record length for a copybook's table and reports number fields that are empty or do
 * not decode. NumberText calls BadValue only when bad data stops the run; otherwise it raises the
 * per-field counts that TypedSummary prints. UseCopybookLength needs the record options already
 * set, since it fills in only what they leave open.
 */
#include "quarnel/typed.h"

#include "platform/console.h"

namespace qrn {

namespace {

// Kinds without a case of their own are called binary.
const char *KindName(fld::NumKind kind) {
  switch (kind) {
    case fld::NumKind::kZoned:
      return "zoned decimal";
    case fld::NumKind::kPacked:
      return "packed decimal";
    default:
      return "binary number";
  }
}

}  // namespace

void UseCopybookLength(long long length) {
  TYPED = 1;
  COPYBOOK_LENGTH = length;
  // A copybook describes records of its length, unless lines or
  // descriptor words are asked for.
  if (!RECORD_LENGTH && !RDW && !RAW) {
    RECORD_LENGTH = (unsigned long long)length;
    RAW = 1;
  }
  // With a copybook of 80 bytes, a record length of 100 stays and 60 is refused; zero, left so by
  // descriptor words or raw lines, skips the test.
  if (RECORD_LENGTH && RECORD_LENGTH < (unsigned long long)length)
    Fail(kStatusRefused, nullptr, "The copybook's records are %lld bytes; --record %llu is shorter\n", length,
         RECORD_LENGTH);
}

void BadValue(int field, const unsigned char *rec, size_t have) {
  const FieldEntry &e = TABLE[field];
  std::string hex;
  static const char kHex[] = "0123456789ABCDEF";
  for (size_t i = 0; i < have; ++i) {
    hex += kHex[rec[e.START_OFFSET + i] >> 4];
    hex += kHex[rec[e.START_OFFSET + i] & 15];
  }
  const std::string &name = FIELD_NAME[field];
  const char *cut = have < (size_t)e.FIELD_LENGTH ? ", cut short by the end of the record" : "";
  // Positions count from 1 and cover the whole field even when it is cut: offset 4, length 3 gives
  // bytes 5-7.
  Fail(kStatusFailed, nullptr, "Bad %s in field %.*s of record %llu, bytes %lld-%lld: X'%s'%s\n",
       KindName(FIELD_TYPE[field].spec.kind), Len(name), name.data(), NUMBER_OF_INPUT_REC, e.START_OFFSET + 1,
       e.START_OFFSET + e.FIELD_LENGTH, hex.c_str(), cut);
}

void ShortRecord(size_t len) {
  if (RECORD_LENGTH == (unsigned long long)COPYBOOK_LENGTH)
    Fail(kStatusFailed, nullptr, "Record %llu is %zu bytes; the copybook says %lld\n", NUMBER_OF_INPUT_REC, len,
         COPYBOOK_LENGTH);
  Fail(kStatusFailed, nullptr, "Record %llu is %zu bytes; --record says %llu\n", NUMBER_OF_INPUT_REC, len, RECORD_LENGTH);
}

void TypedSummary() {
  bool first = true;
  for (int field = 0; field < TABLE_REC; ++field) {
    // Fields with both counts at zero are left out.
    if (!EMPTY_COUNT[field] && !BAD_COUNT[field]) continue;
    // Under the progress frame the cursor stands inside its last row.
    if (first && SHOW_STAT) plat::ConPuts("\n");
    first = false;
    const std::string &name = FIELD_NAME[field];
    plat::ConPrintf("Field %.*s: %llu empty, %llu bad\n", Len(name), name.data(), EMPTY_COUNT[field], BAD_COUNT[field]);
  }
}

}  // namespace qrn
