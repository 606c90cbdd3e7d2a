/*
 * Picks the layout of a record by the value its segment field holds. SegmentValue turns that field
 * into trimmed text; SegmentPlaces looks the text up in the segment rows and leaves the match in
 * this thread's record_places, where the field readers find it. A record with no match is counted
 * and gets nullptr.
 */
#include <cstring>

#include "decode/codepage.h"
#include "decode/numbers.h"
#include "extract/occurs.h"

namespace extract {

namespace {

// A segment's field is a short code: past this, only its first bytes count.
constexpr size_t kSegmentBytes = 256;

// One per thread and overwritten by the next match, so a returned pointer describes its record
// only until then.
thread_local qrn::RecordPlaces places;

bool Blank(unsigned char c) { return c == ' '; }

// The segment field's value in the record, decoded, blanks trimmed, into
// text (room NumberRoom of kSegmentBytes); its length.
size_t SegmentValue(const Plan &plan, const unsigned char *rec, size_t len, char *text) {
  const int at = qrn::SEGMENT_AT;
  const qrn::FieldEntry &e = plan.table[at];
  const size_t from = e.START_OFFSET < 0 ? 0 : (size_t)e.START_OFFSET;
  if (from >= len) return 0;
  size_t n = (size_t)e.FIELD_LENGTH < len - from ? (size_t)e.FIELD_LENGTH : len - from;
  if (n > kSegmentBytes) n = kSegmentBytes;
  if (plan.types[at].number) {
    size_t made = 0;
    // A number cut short could decode as a different number, so it gives an empty value instead.
    if (n < (size_t)e.FIELD_LENGTH ||
        decode::DecodeNumber(plan.types[at].num, rec + from, n, text, &made) != decode::NumResult::kOk)
      return 0;
    n = made;
  } else if (plan.page.cp) {
    n = decode::DecodeText(plan.page.cp, rec + from, n, (unsigned char *)text);
  } else {
    memcpy(text, rec + from, n);
  }
  size_t first = 0;
  while (first < n && Blank((unsigned char)text[first])) ++first;
  while (n > first && Blank((unsigned char)text[n - 1])) --n;
  memmove(text, text + first, n - first);
  return n - first;
}

}  // namespace

const qrn::RecordPlaces *SegmentPlaces(const Plan &plan, const unsigned char *rec, size_t len) {
  // Decoded text can take 3 bytes for each of 256, 768 together, which the 1024 here hold.
  char text[qrn::NumberRoom(kSegmentBytes) > 4 * kSegmentBytes ? qrn::NumberRoom(kSegmentBytes) : 4 * kSegmentBytes];
  const size_t n = SegmentValue(plan, rec, len, text);
  for (const qrn::SegmentRows &s : qrn::SEGMENT_ROWS) {
    if (s.value.size() != n || memcmp(s.value.data(), text, n) != 0) continue;
    // With no bad_count, a row's presence must not hold kBadCount: UncountedText would index the
    // null pointer.
    places = {plan.table, s.presence.data(), nullptr};
    qrn::record_places = &places;
    return &places;
  }
  if (qrn::block_tally && !qrn::block_tally->failed) ++qrn::block_tally->other;
  return nullptr;
}

}  // namespace extract
