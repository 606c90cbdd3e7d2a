/*
 * Turns a fault found in a record into one message and ends the run with it. TellFault picks the
 * teller from what the tally holds, and each teller ends in FailRecord, which prints, closes the
 * output and exits, so nothing after that call runs. Records are numbered from
 * NUMBER_OF_INPUT_REC, so a bad record must be counted before its fault is told; only a bad frame
 * is told uncounted.
 */
#include "run/faults.h"

#include <string>

#include "decode/digits.h"
#include "job/job.h"
#include "quarnel/quarnel.h"
#include "records/records.h"

namespace qrn {

namespace {

const char *KindName(const decode::NumFormat &num) {
  switch (num.kind) {
    case decode::NumKind::kZoned:
      return "zoned decimal";
    case decode::NumKind::kPacked:
      return "packed decimal";
    case decode::NumKind::kEdited:
      return "edited number";
    case decode::NumKind::kFloat:
      return num.ieee ? "IEEE floating-point number" : "hexadecimal floating-point number";
    default:
      return "binary number";
  }
}

}  // namespace

void TellBad(int field, const unsigned char *bytes, size_t have, long long at, long long start) {
  const FieldEntry &e = TABLE[field];
  // Two digits a byte: 3 bytes give 6 characters, and none gives X''.
  std::string hex(2 * have, '\0');
  decode::WriteHex(bytes, have, hex.data());
  const std::string &name = FIELD_NAME[field];
  const char *cut = have < (size_t)e.FIELD_LENGTH ? ", cut short by the end of the record" : "";
  // start counts from 0 and the message from 1: start 10 and length 4 print as bytes 11-14, even
  // where the record ends sooner.
  FailRecord("Bad %s in field %.*s of record %s, bytes %lld-%lld: X'%s'%s\n", KindName(FIELD_TYPE[field].num),
             Len(name), name.data(), job::RecordPlace(NUMBER_OF_INPUT_REC, at).c_str(), start + 1,
             start + e.FIELD_LENGTH, hex.c_str(), cut);
}

// A count that its table does not take: the number it holds, or none.
void TellBadCount(const TypedTally &t) {
  const FieldEntry &e = TABLE[t.field];
  const OccursNode &table = OCCURS.nodes[(size_t)t.count_node];
  std::string hex(2 * t.size, '\0');
  decode::WriteHex(t.bytes.data(), t.size, hex.data());
  char text[decode::kNumberRoom];
  size_t n = 0;
  std::string value = "no number";
  // Any other result keeps "no number", so the message still reads as a sentence.
  if (decode::DecodeNumber(FIELD_TYPE[t.field].num, t.bytes.data(), t.size, text, &n) == decode::NumResult::kOk)
    value = std::string(text, n);
  const std::string &name = FIELD_NAME[t.field];
  FailRecord("Bad count in field %.*s of record %s, bytes %lld-%lld: X'%s' is %s; %.*s occurs %u to %u times\n",
             Len(name), name.data(), job::RecordPlace(NUMBER_OF_INPUT_REC, t.at).c_str(), t.start + 1,
             t.start + e.FIELD_LENGTH, hex.c_str(), value.c_str(), Len(table.name), table.name.data(), table.least,
             table.times);
}

void TellShort(size_t len, long long at) {
  const std::string place = job::RecordPlace(NUMBER_OF_INPUT_REC, at);
  const job::Job job = job::Make();
  // Equal lengths name the copybook as the source; the --record wording is reached only when they
  // differ.
  if (job.record_length == (unsigned long long)job.copybook_length)
    FailRecord("Record %s is %zu bytes; the copybook says %lld\n", place.c_str(), len, job.copybook_length);
  FailRecord("Record %s is %zu bytes; --record says %llu\n", place.c_str(), len, job.record_length);
}

void TellBadFrame() {
  long long at = 0;
  const char *why = records::InFrameFault(INPUT_FILE_PTR, &at);
  // The bad record was never counted, hence the 1 added: after 7 records it is number 8.
  FailRecord("Bad record %s of INPUT FILE %.*s: %s\n", job::RecordPlace(NUMBER_OF_INPUT_REC + 1, at).c_str(),
             Len(INPUT_FILE), INPUT_FILE.data(), why);
}

void TellFault(const TypedTally &t) {
  // This test must come first: the tellers below index TABLE by field, which is negative for a
  // short record.
  if (t.field < 0) TellShort(t.size, t.at);
  if (t.count_node >= 0) TellBadCount(t);
  TellBad(t.field, t.bytes.data(), t.size, t.at, t.start);
}

}  // namespace qrn
