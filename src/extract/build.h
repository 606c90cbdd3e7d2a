// One record's output built over a form's policy, and the one place where
// the plan's form and switches become template arguments.
#pragma once

#include <cstddef>

#include "decode/utf8.h"
#include "extract/chars.h"
#include "extract/csv.h"
#include "extract/fields.h"
#include "extract/occurs.h"
#include "extract/jsonl.h"
#include "extract/plain.h"
#include "extract/plan.h"
#include "extract/quoted.h"
#include "extract/reach.h"
#include "extract/typed.h"

namespace extract {

// Room for need more bytes behind the n built: built in place there always
// is, the room asked for holding the declared fields with kSlack to spare.
template <bool kInPlace>
[[gnu::always_inline]] inline bool MakeRoom(const Plan &plan, unsigned char *&out, size_t &room, size_t n,
                                        unsigned long long need) {
  if (kInPlace || room - n >= need) return true;
  return plan.grow(n + (size_t)need, &out, &room);
}

// The bytes of the field in the record: cut to the record, and trimmed of
// blanks at both ends when asked.
template <bool kTrim, bool kDecode>
[[gnu::always_inline]] inline void Span(const qrn::FieldEntry &e, const decode::CodePage *cp, const unsigned char *rec,
                                        long long reclen, long long &from, long long &to) {
  DeclaredSpan(e, from, to);
  if (to > reclen) to = reclen;
  if (kTrim && from < to) {
    // Most fields start and end in text: one look at each end.
    if (BlankIn<kDecode>(cp, rec[from]))
      while (++from < to && BlankIn<kDecode>(cp, rec[from])) {
      }
    if (from < to && BlankIn<kDecode>(cp, rec[to - 1]))
      while (--to > from && BlankIn<kDecode>(cp, rec[to - 1])) {
      }
  }
}

// The byte builder of a form and its instance for bytes found from
// characters compile alike; merged into one, the byte writers' build would
// no longer be fitted to their own calls (6 % slower with --csv --trim). GCC
// merges such twins unless told not to; clang does not.
#if defined(__clang__)
#define QUARNEL_NO_MERGE
#else
#define QUARNEL_NO_MERGE [[gnu::no_icf]]
#endif

// A form whose fields are keyed writes each one's key before it.
template <class F>
concept Keyed = requires(unsigned char *d, const Plan &plan) { F::Key(d, plan, 0); };

// A form that can look at a record's text once for what the fields need
// (CSV's quotes), and then write each field bare.
template <class F>
concept LooksOnce = requires(unsigned char *d, const unsigned char *s, const Page &page, bool &cut) {
  F::Marks();
  F::template BareText<true>(d, s, 0, false, cut, true);
  F::BareDecodedText(d, s, 0, page, cut, true);
};

// A form whose fields a record's counts place: a policy of its own, so that
// a copybook without such counts builds as it always did.
template <class F>
struct Counted : F {
  static constexpr bool kCounted = true;
};
template <class F>
constexpr bool kIsCounted = requires { F::kCounted; };

// A text field in the form's dress. Bare: the record's one look found that
// no field needs quotes for its bytes; with marks false none needs them to
// be told from a NULL either.
template <class F, bool kInPlace, bool kDecode, bool kBare>
[[gnu::always_inline]] inline size_t TextField(unsigned char *d, const unsigned char *s, size_t size, const Page &page,
                                               bool one_piece, bool &cut, int field, bool marks) {
  if constexpr (kBare && kDecode)
    return F::BareDecodedText(d, s, size, page, cut, marks);
  else if constexpr (kBare)
    return F::template BareText<kInPlace>(d, s, size, one_piece, cut, marks);
  else if constexpr (kDecode)
    return F::DecodedText(d, s, size, page, one_piece, cut);
  else if constexpr (requires { F::template Text<kInPlace>(d, s, size, one_piece, cut, field); })
    return F::template Text<kInPlace>(d, s, size, one_piece, cut, field);  // it counts by field
  else
    return F::template Text<kInPlace>(d, s, size, one_piece, cut);
}

template <class F, bool kInPlace, bool kTrim, bool kDecode, bool kTyped, bool kBare = false>
[[gnu::always_inline]] inline Built BuildPlaced(const Plan &plan, const qrn::RecordPlaces &placed, unsigned char *out,
                                                size_t room, const unsigned char *rec, size_t len) {
  // Locals, not the plan's: every byte stored could alias it and would
  // make the compiler load it all again.
  const int rows = plan.rows;
  const qrn::FieldEntry *const table = placed.table;
  const qrn::FieldType *const types = plan.types;
  const Page page = plan.page;
  const long long reclen = (long long)len;
  size_t n = 0;
  bool cut = false;
  if (kTyped && len < plan.short_below) {
    qrn::ShortRecord(len);
    return {0, Fault::kBadRecord};
  }
  bool marks = true;
  if constexpr (kBare) marks = F::Marks();
  for (int field = 0; field < rows; ++field) {
    if constexpr (Keyed<F>) {
      if (!MakeRoom<kInPlace>(plan, out, room, n, F::KeyRoom(plan, field))) return {n, Fault::kNoMemory};
      n += F::Key(out + n, plan, field);
    }
    if constexpr (kIsCounted<F>) {
      // Missing, a text field's value too is none: written as a number's.
      if (placed.presence[field] != qrn::Presence::kThere) {
        if (!MakeRoom<kInPlace>(plan, out, room, n, qrn::NumberRoom((unsigned long long)table[field].FIELD_LENGTH)))
          return {n, Fault::kNoMemory};
        n += F::Number(out + n, field, rec, len);
        continue;
      }
    }
    if constexpr (kTyped) {
      if (types[field].number) {
        if (!MakeRoom<kInPlace>(plan, out, room, n, qrn::NumberRoom((unsigned long long)table[field].FIELD_LENGTH)))
          return {n, Fault::kNoMemory};
        n += F::Number(out + n, field, rec, len);
        continue;
      }
    }
    long long from, to;
    Span<kTrim, kDecode>(table[field], page.cp, rec, reclen, from, to);
    size_t size = to > from ? (size_t)(to - from) : 0;
    // LOW-VALUES: a copybook's text of X'00' alone holds nothing.
    if (kTyped && !kTrim && size > 0 && rec[from] == 0 && AllLow(rec + from, size)) size = 0;
    if (!MakeRoom<kInPlace>(plan, out, room, n, qrn::FieldRoom(F::kForm, size, kDecode))) return {n, Fault::kNoMemory};
    const bool one_piece = kInPlace && (size_t)from + qrn::kSlack <= len;
    n += TextField<F, kInPlace, kDecode, kBare>(out + n, rec + from, size, page, one_piece, cut, field, marks);
    if (!kInPlace && cut) return {n, Fault::kInterrupt};
  }
  if (kTyped && qrn::block_tally && qrn::block_tally->failed) return {n, Fault::kBadRecord};
  return {F::End(out, n, rows, plan.droplast), Fault::kNone};
}

// One record into out. Built in place (kInPlace), no field needs a look at
// the room left; otherwise out holds room bytes and grows through the plan
// as the fields come. Never ends the run: a fault is the caller's.
template <class F, bool kInPlace, bool kTrim, bool kDecode, bool kTyped>
  requires(!kInChars<F>)
QUARNEL_NO_MERGE inline Built Build(const Plan &plan, unsigned char *out, size_t room, const unsigned char *rec, size_t len) {
  if constexpr (kIsCounted<F>) {
    // A short record is told as one (typed, before any field is read),
    // whatever its segment.
    const qrn::RecordPlaces whole{plan.table, nullptr, nullptr};
    const qrn::RecordPlaces *placed = !plan.segments              ? PlaceFields(plan, rec, len)
                                      : len < plan.short_below ? &whole
                                                               : SegmentPlaces(plan, rec, len);
    if (!placed) return {0, plan.segments ? Fault::kOtherSegment : Fault::kNoMemory};
    Built b = BuildPlaced<F, kInPlace, kTrim, kDecode, kTyped>(plan, *placed, out, room, rec, len);
    LeaveFields();
    return b;
  } else {
    const qrn::RecordPlaces whole{plan.table, nullptr, nullptr};
    // Two loops, so that the bare one keeps no other field's way in mind.
    if constexpr (LooksOnce<F>)
      if (plan.reach && NoneNeedQuotes(*plan.reach, rec, len))
        return BuildPlaced<F, kInPlace, kTrim, kDecode, kTyped, true>(plan, whole, out, room, rec, len);
    return BuildPlaced<F, kInPlace, kTrim, kDecode, kTyped>(plan, whole, out, room, rec, len);
  }
}

// A record whose fields count characters: their bytes found, then built
// by the byte path. Text, never decoded or typed.
template <class F, bool kInPlace, bool kTrim, bool kDecode, bool kTyped>
  requires(kInChars<F>)
inline Built Build(const Plan &plan, unsigned char *out, size_t room, const unsigned char *rec, size_t len) {
  using Bytes = typename F::Bytes;
  // Asked for every record, so that the first finds want of memory.
  qrn::FieldEntry *const bytes = CharRows(plan.rows);
  if (!bytes) return {0, Fault::kNoMemory};
  const CharMap &map = *plan.chars;
  const size_t reach = len < map.furthest ? len : map.furthest;
  // Past a MiB the characters are counted where an interrupt is seen.
  const size_t ascii = decode::AsciiRun(rec, reach < kBigField ? reach : kBigField);
  Plan in_bytes = plan;
  if (ascii < reach) {
    if (!MapChars(map, plan.table, plan.rows, rec, len, ascii, bytes)) return {0, Fault::kInterrupt};
    in_bytes.table = bytes;
    in_bytes.reach = nullptr;  // made for the fields in characters
  }
  // One call, which the compiler builds in here as it does for bytes.
  return Build<Bytes, kInPlace, kTrim, false, false>(in_bytes, out, room, rec, len);
}

// Target::Make<F, kTrim, kDecode, kTyped>() for the plan's form and
// switches: the builders' one dispatch, made once a run.
template <class Target, bool kTrim, bool kDecode, bool kTyped>
struct WithSwitches {
  template <class F>
  static auto Make() {
    return Target::template Make<F, kTrim, kDecode, kTyped>();
  }
};

template <class Target, bool kDecode, bool kTyped, class List = Forms>
auto ChooseTrim(const Plan &plan) {
  if (plan.trim) return ChooseForm<WithSwitches<Target, true, kDecode, kTyped>>(plan.form, List{});
  return ChooseForm<WithSwitches<Target, false, kDecode, kTyped>>(plan.form, List{});
}

// Target::Make for the policy that places a record's fields by its counts.
template <class Target>
struct WithCounts {
  template <class F, bool kTrim, bool kDecode, bool kTyped>
  static auto Make() {
    return Target::template Make<Counted<F>, kTrim, kDecode, kTyped>();
  }
};

template <class Target>
auto Choose(const Plan &plan) {
  const bool decode = plan.page.cp != nullptr;
  if (plan.chars) return ChooseTrim<Target, false, false, CharsOf<Forms>::Forms>(plan);
  if (plan.typed && (plan.occurs || plan.segments))
    return decode ? ChooseTrim<WithCounts<Target>, true, true>(plan) : ChooseTrim<WithCounts<Target>, false, true>(plan);
  if (plan.typed) return decode ? ChooseTrim<Target, true, true>(plan) : ChooseTrim<Target, false, true>(plan);
  return decode ? ChooseTrim<Target, true, false>(plan) : ChooseTrim<Target, false, false>(plan);
}

}  // namespace extract
