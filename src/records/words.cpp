// Records behind descriptor words, in blocks behind block words or not, and
// records whose length a field near their start holds.
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "records/framers.h"

namespace records {

namespace {

// The longest record or block a descriptor word may give, and the longest
// record a length field may.
constexpr long long kMaxFrame = 32760;
constexpr long long kMaxFieldRecord = 2147483647;

__attribute__((format(printf, 4, 5))) void BadFrame(InFile *f, long long at, InStatus *status, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(f->fault, sizeof f->fault, fmt, ap);
  va_end(ap);
  f->fault_at = at;
  f->done = true;  // nothing behind a broken frame can be trusted
  *status = InStatus::kBadFrame;
}

// The four bytes of a descriptor word, across blocks; false at the end of
// the input (*got telling how many came) or when a read fails.
bool TakeWord(InFile *f, unsigned char *w, size_t *got, InStatus *status) {
  *got = 0;
  while (*got < 4) {
    if (f->beg == f->end && !Fill(f, status)) return false;
    size_t n = f->end - f->beg < 4 - *got ? f->end - f->beg : 4 - *got;
    memcpy(w + *got, f->buf + f->beg, n);
    Consume(f, n);
    *got += n;
  }
  return true;
}

// The length a word holds in the form given, or -1 when its zero bytes
// are not zero.
long long WordValue(const unsigned char *w, bool little) {
  if (little) return w[0] != 0 || w[1] != 0 ? -1 : (long long)w[3] << 8 | w[2];
  return w[2] != 0 || w[3] != 0 ? -1 : (long long)w[0] << 8 | w[1];
}

long long AdjustOf(const InFile *f, bool block) { return block ? f->bdw_adjust : f->rdw_adjust; }

// The bytes a word gives, itself counted; -1 when it cannot be.
long long WordTotal(const InFile *f, const unsigned char *w, bool block) {
  long long v = WordValue(w, f->little);
  if (v < 0) return -1;
  long long total = v + AdjustOf(f, block);
  return total < 4 || total > kMaxFrame ? -1 : total;
}

// " with --rdw-adjust N" where an adjust made the length told.
const char *AdjustNote(const InFile *f, bool block, char *note, size_t n) {
  long long adjust = AdjustOf(f, block);
  note[0] = 0;
  if (adjust != 0) snprintf(note, n, " with --%s-adjust %lld", block ? "bdw" : "rdw", adjust);
  return note;
}

// A first word that fails may be one of the other form: what that reads.
void HintOtherForm(InFile *f, const unsigned char *w, bool block) {
  if (f->any_word) return;
  long long v = WordValue(w, !f->little);
  long long total = v < 0 ? -1 : v + AdjustOf(f, block);
  if (total < 4 || total > kMaxFrame) return;
  const char *form = f->little ? "big" : "little";
  size_t used = strlen(f->fault);
  snprintf(f->fault + used, sizeof f->fault - used, "\nX'%02X%02X%02X%02X' reads as a %s-endian word of %lld bytes: --rdw-endian %s",
           w[0], w[1], w[2], w[3], form, total, form);
}

// What is wrong with a word that WordTotal refused, told at at.
void TellWord(InFile *f, const unsigned char *w, bool block, long long at, InStatus *status) {
  const char *what = block ? "block" : "record";
  long long v = WordValue(w, f->little);
  char note[48];
  AdjustNote(f, block, note, sizeof note);
  if (v < 0)
    BadFrame(f, at, status, "%s descriptor word X'%02X%02X%02X%02X' does not %s two zero bytes", what, w[0], w[1], w[2],
             w[3], f->little ? "begin with" : "end in");
  else if (v + AdjustOf(f, block) < 4)
    BadFrame(f, at, status, "%s descriptor word gives a length of %lld%s, under 4", what, v + AdjustOf(f, block), note);
  else
    BadFrame(f, at, status, "%s descriptor word gives a length of %lld%s, past 32760", what, v + AdjustOf(f, block), note);
  HintOtherForm(f, w, block);
}

// The word's length, or -1 (the end of the input, or the fault told); a
// word cut short by the end of the input is a fault.
long long WordLength(InFile *f, bool block, InStatus *status) {
  long long at = f->pos;
  unsigned char w[4];
  size_t got;
  if (!TakeWord(f, w, &got, status)) {
    if (*status == InStatus::kEnd && got > 0)
      BadFrame(f, at, status, "%s descriptor word cut short by the end of the file", block ? "block" : "record");
    return -1;
  }
  long long len = WordTotal(f, w, block);
  if (len < 0) {
    TellWord(f, w, block, at, status);
    return -1;
  }
  f->any_word = true;
  return len;
}

// The next record's word: past the block's word where a block begins.
bool NextWord(InFile *f, InStatus *status) {
  bool blocked = f->mode == InMode::kRdwBlocked;
  while (blocked && f->block_left == 0) {
    long long len = WordLength(f, true, status);
    if (len < 0) return false;
    f->block_left = len - 4;
  }
  long long at = f->pos;
  if (blocked && f->block_left < 4) {
    BadFrame(f, at, status, "block ends %lld bytes on, too few for a record descriptor word", f->block_left);
    return false;
  }
  long long len = WordLength(f, false, status);
  if (len < 0) {
    // A block of records taken for a worker may end inside a block.
    if (*status == InStatus::kEnd && blocked && !f->borrowed)
      BadFrame(f, at, status, "block cut short by the end of the file, %lld bytes before its end", f->block_left);
    return false;
  }
  if (blocked && len > f->block_left) {
    BadFrame(f, at, status, "record descriptor word gives a length of %lld, past the end of its block %lld bytes on", len,
             f->block_left);
    return false;
  }
  if (blocked) f->block_left -= len;
  f->left = (unsigned long long)(len - 4);
  f->rec_len = len;
  f->fault_at = f->rec_at = at;  // where the record began, should the file end inside it
  f->inside = true;
  return true;
}

// Why a length field's record cannot be.
enum class FieldFault { kNone, kNoNumber, kUnder, kPast };

// The record's length its field gives, the field's bytes whole in p: the
// value and rdw_adjust, in *total; what is wrong with it.
FieldFault FieldTotal(const InFile *f, const unsigned char *p, long long *total) {
  long long v;
  if (!f->field_value(p + f->field_at, (size_t)f->field_len, &v)) return FieldFault::kNoNumber;
  // The adjust is at most 2147483647 either way: the sum stops at the ends.
  const long long a = f->rdw_adjust;
  *total = a > 0 && v > LLONG_MAX - a ? LLONG_MAX : a < 0 && v < LLONG_MIN - a ? LLONG_MIN : v + a;
  if (*total < f->field_at + f->field_len) return FieldFault::kUnder;
  return *total > kMaxFieldRecord ? FieldFault::kPast : FieldFault::kNone;
}

void TellField(InFile *f, FieldFault fault, long long total, long long at, InStatus *status) {
  char note[48];
  AdjustNote(f, false, note, sizeof note);
  const char *name = f->field_name;
  if (fault == FieldFault::kNoNumber) {
    char hex[2 * 16 + 1] = "";
    for (long long i = 0; i < f->field_len && i < 16; ++i) snprintf(hex + 2 * i, 3, "%02X", f->head[f->field_at + i]);
    BadFrame(f, at, status, "length field %s holds no number: X'%s%s'", name, hex, f->field_len > 16 ? "..." : "");
  } else if (fault == FieldFault::kUnder) {
    BadFrame(f, at, status, "length field %s gives a length of %lld%s, under the %lld bytes that hold it", name, total, note,
             f->field_at + f->field_len);
  } else if (total == LLONG_MAX) {  // the field holds more than a length can be
    BadFrame(f, at, status, "length field %s gives a length past %lld", name, kMaxFieldRecord);
  } else {
    BadFrame(f, at, status, "length field %s gives a length of %lld%s, past %lld", name, total, note, kMaxFieldRecord);
  }
}

// The head of a length field's record read ahead, and its length from it.
bool NextByField(InFile *f, InStatus *status) {
  long long at = f->pos;
  size_t need = (size_t)(f->field_at + f->field_len);
  size_t got = 0;
  while (got < need) {
    if (f->beg == f->end && !Fill(f, status)) {
      if (*status == InStatus::kEnd && got > 0)
        BadFrame(f, at, status, "length field %s cut short by the end of the file", f->field_name);
      return false;
    }
    size_t n = f->end - f->beg < need - got ? f->end - f->beg : need - got;
    memcpy(f->head + got, f->buf + f->beg, n);
    Consume(f, n);
    got += n;
  }
  long long total = 0;
  FieldFault fault = FieldTotal(f, f->head, &total);
  if (fault != FieldFault::kNone) {
    TellField(f, fault, total, at, status);
    return false;
  }
  f->head_len = need;
  f->head_given = 0;
  f->left = (unsigned long long)(total - (long long)need);
  f->rec_len = total;
  f->fault_at = f->rec_at = at;
  f->inside = true;
  return true;
}

// Of a length field's record, the head read ahead into dst first.
bool GiveHead(InFile *f, unsigned char *dst, size_t room, bool cut, size_t *got, bool *skipped) {
  while (f->head_given < f->head_len) {
    size_t take = f->head_len - f->head_given;
    if (take > room - *got) take = room - *got;
    if (take == 0) {
      if (!cut) return false;
      *skipped = true;
      f->head_given = f->head_len;
      break;
    }
    memcpy(dst + *got, f->head + f->head_given, take);
    *got += take;
    f->head_given += take;
  }
  return true;
}

}  // namespace

size_t ReadDescribed(InFile *f, unsigned char *dst, size_t room, bool cut, InStatus *status) {
  bool by_field = f->mode == InMode::kLengthField;
  if (!f->inside && !(by_field ? NextByField(f, status) : NextWord(f, status))) return 0;
  size_t got = 0;
  bool skipped = false;
  if (!GiveHead(f, dst, room, cut, &got, &skipped)) {
    *status = InStatus::kFull;
    return got;
  }
  for (;;) {
    if (f->left == 0) {
      f->inside = false;
      *status = skipped ? InStatus::kCut : InStatus::kLine;
      return got;
    }
    if (f->beg == f->end) {
      if (Fill(f, status)) continue;
      if (*status == InStatus::kEnd && by_field)
        BadFrame(f, f->fault_at, status, "length field %s gives a length of %lld, past the end of the file", f->field_name,
                 f->rec_len);
      else if (*status == InStatus::kEnd)
        BadFrame(f, f->fault_at, status, "record descriptor word gives a length of %lld, past the end of the file",
                 f->rec_len);
      return got;
    }
    if (!TakeOfRecord(f, dst, room, cut, &got, &skipped)) {
      *status = InStatus::kFull;
      return got;
    }
  }
}

namespace {

// Walks the records of buf[0, n), which begins at a record: where the last
// whole one ends that begins before the range's end, and the bytes left
// in its block there. *bad: the walk stopped at a word or field that
// cannot be, which one thread tells.
size_t Walk(const InFile *f, size_t n, long long *left_out, bool *bad) {
  const bool blocked = f->mode == InMode::kRdwBlocked, by_field = f->mode == InMode::kLengthField;
  const size_t need = by_field ? (size_t)(f->field_at + f->field_len) : 4;
  size_t cut = 0;
  long long left = f->block_left;
  *left_out = left;
  *bad = false;
  for (;;) {
    // As on one thread, a record begins in the range where its block's word does.
    if (f->pos + (long long)cut >= f->stop) return cut;
    size_t p = cut;
    while (blocked && left == 0 && p + 4 <= n) {
      long long b = WordTotal(f, f->buf + p, true);
      if (b < 0) {
        *bad = true;
        return cut;
      }
      left = b - 4;
      p += 4;
    }
    if (blocked && left == 0) return cut;
    if (p + need > n) return cut;
    long long len = -1;
    if (by_field && FieldTotal(f, f->buf + p, &len) != FieldFault::kNone) len = -1;
    if (!by_field) len = WordTotal(f, f->buf + p, false);
    if (len < 0 || (blocked && (left < 4 || len > left))) {
      *bad = true;
      return cut;
    }
    if ((unsigned long long)len > n - p) return cut;
    cut = p + (size_t)len;
    if (blocked) left -= len;
    *left_out = left;
  }
}

// For the wait on a pipe: a record whole, or a fault to tell.
size_t Ready(const InFile *f, size_t n) {
  long long left;
  bool bad;
  size_t cut = Walk(f, n, &left, &bad);
  return cut > 0 || bad ? (cut > 0 ? cut : 1) : 0;
}

}  // namespace

size_t TakeWalked(InFile *f, unsigned char **block, size_t room, long long *at, InStatus *status) {
  if (!FillBlock(f, room, Ready)) {
    *status = InStatus::kInterrupt;
    return 0;
  }
  long long left;
  bool bad;
  size_t n = Walk(f, f->end, &left, &bad);
  *at = f->pos;
  if (n == 0 && !f->error) {
    // The end, or what one thread reads and tells: a word or field that
    // cannot be, a record cut short by the end, one longer than the room.
    bool ended = (f->done && f->end == 0) || f->pos >= f->stop;
    *status = ended ? InStatus::kEnd : InStatus::kFull;
    return 0;
  }
  unsigned char *full = f->buf;
  f->buf = *block;
  memcpy(f->buf, full + n, f->end - n);
  f->end -= n;
  f->pos += (long long)n;
  f->block_left = left;
  *block = full;
  if (f->error) {
    errno = f->err;
    *status = InStatus::kError;
  } else {
    *status = InStatus::kLine;
  }
  return n;
}

bool InSetRules(InFile *f, const Rules &r) {
  f->little = r.little;
  f->rdw_adjust = r.rdw_adjust;
  f->bdw_adjust = r.bdw_adjust;
  f->field_at = r.field_at;
  f->field_len = r.field_len;
  f->field_value = r.field_value;
  f->field_name = r.field_name;
  if (f->mode != InMode::kLengthField) return true;
  free(f->head);
  f->head = (unsigned char *)malloc((size_t)(r.field_at + r.field_len));
  return f->head != nullptr;
}

long long InWordsLeft(const InFile *f) { return f->block_left; }
void InSetWordsLeft(InFile *f, long long left) { f->block_left = left; }

const char *InFrameFault(const InFile *f, long long *at) {
  *at = f->fault_at;
  return f->fault;
}

bool InEmptyIsRecord(const InFile *f) { return f->mode == InMode::kRdw || f->mode == InMode::kRdwBlocked; }

}  // namespace records
