#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "records/getline.h"
#include "platform/console.h"
#include "platform/simd.h"
#include "quarnel/quarnel.h"
#include "extract/typed.h"

namespace qrn {

namespace {

// Room for need bytes in OUTPUT_REC, growing by half at a time like the line
// buffer.
bool GrowOutputRec(size_t need) {
  size_t room = OUTPUT_REC_ROOM;
  while (room < need) room += room / 2 + 1;
  unsigned char *moved = (unsigned char *)realloc(OUTPUT_REC, room);
  if (!moved) return false;
  OUTPUT_REC = moved;
  OUTPUT_REC_ROOM = room;
  return true;
}

// Fields are mostly short: fixed-size copies the compiler inlines beat a
// call to memcpy for each.
inline void Copy(unsigned char *d, const unsigned char *s, size_t n) {
  if (n > 32) {
    memcpy(d, s, n);
  } else if (n >= 16) {
    memcpy(d, s, 16);
    memcpy(d + n - 16, s + n - 16, 16);
  } else if (n >= 8) {
    memcpy(d, s, 8);
    memcpy(d + n - 8, s + n - 8, 8);
  } else if (n >= 4) {
    memcpy(d, s, 4);
    memcpy(d + n - 4, s + n - 4, 4);
  } else {
    for (size_t i = 0; i < n; ++i) d[i] = s[i];
  }
}

inline bool Blank(unsigned char c) { return c <= ' ' && (c == ' ' || c == '\t'); }

// The bytes that make a CSV field need its quotes.
constexpr char kSpecialChars[4] = {'"', ',', '\r', '\n'};
struct Special {
  unsigned char b[4] = {'"', ',', '\r', '\n'};  // one byte for each of kSpecialChars
  bool one_each = true;                        // else b is not used
  bool is[256] = {};
  constexpr Special() {
    for (unsigned char c : b) is[c] = true;
  }
};
constexpr Special kSpecial;

// The bytes of the run's code page that decode to those characters: a
// field's need of quotes is told from the bytes it is decoded from, which
// are there to look at, while the decoded bytes would still be on their
// way to memory. Made by the choice of a writer, on the main thread before
// any worker starts; the builders only read it.
Special page_special;
const unsigned char *page_narrow;
const decode::CodePage *page_special_for;

void MakePageSpecial() {
  if (page_special_for == CODE_PAGE || !CODE_PAGE) return;
  Special &page = page_special;
  page_special_for = CODE_PAGE;
  page_narrow = decode::NarrowBytes(CODE_PAGE);
  page.one_each = true;
  for (bool &is : page.is) is = false;
  for (int c = 0; c < 4; ++c) {
    int found = 0;
    for (int b = 0; b < 256; ++b) {
      if (!decode::DecodesTo(CODE_PAGE, (unsigned char)b, kSpecialChars[c])) continue;
      page.is[b] = true;
      page.b[c] = (unsigned char)b;
      ++found;
    }
    if (found != 1) page.one_each = false;
  }
}

// Whether the field holds a byte that needs quotes. With one_piece the
// bytes behind a short field may be read too.
#if defined(QUARNEL_SSE2)
// The bytes among the 16 at p that need quotes, one bit each.
inline unsigned Specials16(const unsigned char *p, const Special &sp) {
  plat::Lanes16 v = plat::Load16(p);
  plat::Lanes16 quote_or_comma = plat::Or16(plat::Equal16(v, sp.b[0]), plat::Equal16(v, sp.b[1]));
  plat::Lanes16 line_end = plat::Or16(plat::Equal16(v, sp.b[2]), plat::Equal16(v, sp.b[3]));
  return plat::Mask16(plat::Or16(quote_or_comma, line_end));
}
#endif

inline bool NeedsQuotes(const unsigned char *s, size_t size, bool one_piece, const Special &sp = kSpecial) {
#if defined(QUARNEL_SSE2)
  if (sp.one_each && size < 16 && one_piece) {
    // The 16 bytes read run past the field: only its own bits count.
    unsigned own = (1u << size) - 1;
    return (Specials16(s, sp) & own) != 0;
  }
  if (sp.one_each && size >= 16) {
    for (size_t at = 0; at + 16 <= size; at += 16)
      if (Specials16(s + at, sp) != 0) return true;
    // The last bytes in one more load, overlapping the piece before, not
    // one at a time.
    return Specials16(s + size - 16, sp) != 0;
  }
#else
  (void)one_piece;
#endif
  for (size_t i = 0; i < size; ++i)
    if (sp.is[s[i]]) return true;
  return false;
}

// A field of megabytes, copied a block at a time, so that an interrupt
// need not wait for the whole of it.
constexpr size_t kBigField = 1 << 20;
void CopyBig(unsigned char *d, const unsigned char *s, size_t n) {
  for (size_t at = 0; at < n; at += kBigField) {
    CheckBreak();
    memcpy(d + at, s + at, n - at < kBigField ? n - at : kBigField);
  }
}

// A field of megabytes is looked at, and quoted, a block at a time too.
bool BigNeedsQuotes(const unsigned char *s, size_t size, const Special &sp = kSpecial) {
  for (size_t at = 0; at < size; at += kBigField) {
    CheckBreak();
    if (NeedsQuotes(s + at, size - at < kBigField ? size - at : kBigField, false, sp)) return true;
  }
  return false;
}

size_t BigCsvField(unsigned char *d, const unsigned char *s, size_t size) {
  if (!BigNeedsQuotes(s, size)) {
    CopyBig(d, s, size);
    return size;
  }
  size_t k = 0;
  d[k++] = '"';
  for (size_t at = 0; at < size; at += kBigField) {
    CheckBreak();
    for (size_t i = at, end = size - at < kBigField ? size : at + kBigField; i < end; ++i) {
      d[k++] = s[i];
      if (s[i] == '"') d[k++] = '"';
    }
  }
  d[k++] = '"';
  return k;
}

// A CSV field: as it is, or in quotes with every quote in it doubled; the
// bytes written. With one_piece a short field may be copied as kSlack bytes.
inline size_t CsvField(unsigned char *d, const unsigned char *s, size_t size, bool one_piece) {
  if (size > kBigField) return BigCsvField(d, s, size);
  if (!NeedsQuotes(s, size, one_piece)) {
    if (one_piece && size <= kSlack)
      memcpy(d, s, kSlack);
    else
      Copy(d, s, size);
    return size;
  }
  size_t k = 0;
  d[k++] = '"';
  for (size_t i = 0; i < size; ++i) {
    d[k++] = s[i];
    if (s[i] == '"') d[k++] = '"';
  }
  d[k++] = '"';
  return k;
}

// A field decoded, a field of megabytes a block at a time like CopyBig.
// Fields up to this long are first tried here, a byte at a time with no
// call: most are short and every byte of them one byte of UTF-8.
constexpr size_t kShortText = 32;

[[gnu::always_inline]] inline size_t Decode(const decode::CodePage *cp, const unsigned char *s, size_t size, unsigned char *d) {
  if (size <= kShortText) {
    const unsigned char *to = page_narrow;
    unsigned char any = 0;
    for (size_t i = 0; i < size; ++i) any |= d[i] = to[s[i]];
    if (!(any & decode::kWideByte)) return size;
  }
  if (size <= kBigField) return decode::DecodeText(cp, s, size, d);
  size_t m = 0;
  for (size_t at = 0; at < size; at += kBigField) {
    CheckBreak();
    m += decode::DecodeText(cp, s + at, size - at < kBigField ? size - at : kBigField, d + m);
  }
  return m;
}

// A decoded CSV field: decoded where it goes, and when it needs them put
// in quotes with its quotes doubled, from the back so that no byte is
// overwritten before it moves. With one_piece the bytes behind a short
// field may be read.
[[gnu::always_inline]] inline size_t DecodedCsvField(unsigned char *d, const unsigned char *s, size_t size, const decode::CodePage *cp,
                              bool one_piece, const Special &sp) {
  bool big = size > kBigField;
  if (big ? !BigNeedsQuotes(s, size, sp) : !NeedsQuotes(s, size, one_piece, sp)) return Decode(cp, s, size, d);
  size_t m = Decode(cp, s, size, d);
  size_t quotes = 0;
  for (size_t i = 0; i < m; ++i) quotes += d[i] == '"';
  size_t k = m + quotes + 2;
  d[--k] = '"';
  for (size_t i = m; i-- > 0;) {
    d[--k] = d[i];
    if (d[i] == '"') d[--k] = '"';
  }
  d[0] = '"';
  return m + quotes + 2;
}

// A text field decoded from the code page in the form's dress.
template <Form kForm>
[[gnu::always_inline]] inline size_t DecodedField(unsigned char *d, const unsigned char *s, size_t size, const decode::CodePage *cp,
                           bool one_piece, const Special &sp) {
  if constexpr (kForm == Form::kCsv) return DecodedCsvField(d, s, size, cp, one_piece, sp);
  if constexpr (kForm == Form::kPlain) return Decode(cp, s, size, d);
  size_t m = Decode(cp, s, size, d + 1);
  d[0] = '"';
  d[m + 1] = '"';
  d[m + 2] = ',';
  return m + 3;
}

// Whether the byte is a blank once decoded, when the field is.
template <bool kDecode>
inline bool BlankIn(const decode::CodePage *cp, unsigned char c) {
  if constexpr (kDecode) return decode::IsBlankByte(cp, c);
  return Blank(c);
}

// One record in out. Built in place (kInPlace), the room asked for holds the
// declared fields with kSlack to spare, and no field needs a look at the room
// left; otherwise out is OUTPUT_REC and grows as the fields come.
// A number field's text between the form's quotes and comma; the bytes of
// the output record it took.
template <Form kForm>
inline size_t PutNumber(unsigned char *d, int field, const unsigned char *rec, size_t len) {
  if constexpr (kForm == Form::kPlain) return NumberText(field, rec, len, d);
  if constexpr (kForm == Form::kCsv) {
    size_t size = NumberText(field, rec, len, d);
    d[size] = ',';
    return size + 1;
  }
  d[0] = '"';
  size_t size = NumberText(field, rec, len, d + 1);
  d[size + 1] = '"';
  d[size + 2] = ',';
  return size + 3;
}

template <Form kForm, bool kInPlace, bool kTrim, bool kDecode, bool kTyped>
inline size_t Build(unsigned char *out, const unsigned char *rec, size_t len) {
  // Locals, not the globals: every byte stored could alias a global and
  // would make the compiler load them all again.
  const int rows = TABLE_REC;
  const long long reclen = (long long)len;
  const decode::CodePage *cp = CODE_PAGE;
  const Special &special = kDecode ? page_special : kSpecial;
  constexpr size_t lead = kForm == Form::kPlain ? 0 : 1;
  size_t room = OUTPUT_REC_ROOM;
  size_t n = 0;
  // Fixed records of a typed run are all whole; only the last can be short.
  if (kTyped && RECORD_LENGTH && !RDW && len < RECORD_LENGTH) {
    ShortRecord(len);
    return 0;  // in a block: the record is dropped there
  }
  for (int field = 0; field < rows; ++field) {
    if constexpr (kTyped) {
      if (FIELD_TYPE[field].number) {
        const unsigned long long need = NumberRoom((unsigned long long)TABLE[field].FIELD_LENGTH);
        if (!kInPlace && room - n < need) {
          if (!GrowOutputRec(n + need)) return SIZE_MAX;
          out = OUTPUT_REC;
          room = OUTPUT_REC_ROOM;
        }
        n += PutNumber<kForm>(out + n, field, rec, len);
        continue;
      }
    }
    long long from = TABLE[field].START_OFFSET;
    long long to = from + TABLE[field].FIELD_LENGTH;
    if (from < 0) from = 0;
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
    size_t size = to > from ? (size_t)(to - from) : 0;
    if (!kInPlace && room - n < FieldRoom(kForm, size, kDecode)) {
      if (!GrowOutputRec(n + FieldRoom(kForm, size, kDecode))) return SIZE_MAX;
      out = OUTPUT_REC;
      room = OUTPUT_REC_ROOM;
    }
    if constexpr (kDecode) {
      n += DecodedField<kForm>(out + n, rec + from, size, cp, kInPlace && (size_t)from + kSlack <= len, special);
      if (kForm == Form::kCsv) out[n++] = ',';
      continue;
    }
    if constexpr (kForm == Form::kCsv) {
      n += CsvField(out + n, rec + from, size, kInPlace && (size_t)from + kSlack <= len);
      out[n++] = ',';
      continue;
    }
    unsigned char *d = out + n + lead;
    if (kInPlace && size <= kSlack && (size_t)from + kSlack <= len)
      memcpy(d, rec + from, kSlack);  // a short field well inside: one fixed copy
    else if (!kInPlace && size > kBigField)
      CopyBig(d, rec + from, size);
    else
      Copy(d, rec + from, size);
    if (kForm == Form::kQuoted) {
      out[n] = '"';
      n += size + 1;
      out[n] = '"';
      out[n + 1] = ',';
      n += 2;
    } else {
      n += size;
    }
  }
  if (kForm == Form::kQuoted && DROPLAST && n > 0) --n;
  if (kForm == Form::kCsv && rows > 0) --n;  // no comma after the last field
  // One empty field would make an empty line, which readers take for none.
  if (kForm == Form::kCsv && rows == 1 && n == 0) {
    out[0] = out[1] = '"';
    n = 2;
  }
  return n;
}

template <Form kForm, bool kTrim, bool kDecode, bool kTyped>
void WriteInPlace() {
  // A record that surely fits the output file's buffer is built in place
  // there: one copy of every byte less.
  unsigned char *out = plat::OutReserve(OUTPUT_FILE_PTR, (size_t)InPlaceRoom(OUTPUT_REC_SIZE));
  if (!out) WriteFailed();
  plat::OutEnd(OUTPUT_FILE_PTR, Build<kForm, true, kTrim, kDecode, kTyped>(out, INPUT_REC, INPUT_REC_LEN));
}

size_t held = SIZE_MAX;  // the length of a record built ahead in OUTPUT_REC

void WriteGrown() {
  size_t n = held != SIZE_MAX ? held : BuildOutput(INPUT_REC, INPUT_REC_LEN);
  held = SIZE_MAX;
  if (n == SIZE_MAX) FailNoMemory("OUTPUT Rec");
  if (!plat::OutLine(OUTPUT_FILE_PTR, OUTPUT_REC, n)) WriteFailed();
}

// The writer for the switches in force: trimmed or not, decoded or not,
// typed fields or none.
template <Form kForm, bool kDecode, bool kTyped>
RecordWriter InPlaceWith() {
  return TRIM ? WriteInPlace<kForm, true, kDecode, kTyped> : WriteInPlace<kForm, false, kDecode, kTyped>;
}

template <Form kForm>
RecordWriter InPlace() {
  if (TYPED) return CODE_PAGE ? InPlaceWith<kForm, true, true>() : InPlaceWith<kForm, false, true>();
  return CODE_PAGE ? InPlaceWith<kForm, true, false>() : InPlaceWith<kForm, false, false>();
}

template <Form kForm, bool kDecode, bool kTyped>
size_t BuildGrownWith(unsigned char *out, const unsigned char *rec, size_t len) {
  return TRIM ? Build<kForm, false, true, kDecode, kTyped>(out, rec, len)
              : Build<kForm, false, false, kDecode, kTyped>(out, rec, len);
}

template <Form kForm>
size_t BuildGrown(unsigned char *out, const unsigned char *rec, size_t len) {
  if (TYPED) return CODE_PAGE ? BuildGrownWith<kForm, true, true>(out, rec, len) : BuildGrownWith<kForm, false, true>(out, rec, len);
  return CODE_PAGE ? BuildGrownWith<kForm, true, false>(out, rec, len) : BuildGrownWith<kForm, false, false>(out, rec, len);
}

void Put(const void *p, size_t n) {
  if (!plat::OutPut(OUTPUT_FILE_PTR, (const unsigned char *)p, n)) WriteFailed();
}

void PutBlanks(unsigned long long n) {
  static const char blanks[] = "                                                                ";
  for (; n > 0; n -= n < 64 ? n : 64) Put(blanks, n < 64 ? (size_t)n : 64);
}

// A name in the form of the records: in the plain form padded or cut to
// the bytes its field takes, so that it lines up with the fields; a field
// that reaches to the end of the line (declared longer than kWidest) has
// nothing after it to line up with, and its name stands alone.
constexpr long long kWidest = 65536;

// Quoted a piece at a time: a name of megabytes needs no room of its own,
// so that the header needs nothing the output has not taken already.
void PutCsvName(const std::string &name) {
  const unsigned char *p = (const unsigned char *)name.data();
  const size_t n = name.size();
  if (!NeedsQuotes(p, n, false)) {
    Put(p, n);
    return;
  }
  Put("\"", 1);
  size_t from = 0;
  for (size_t i = 0; i < n; ++i) {
    if (p[i] != '"') continue;
    Put(p + from, i + 1 - from);
    Put("\"", 1);
    from = i + 1;
  }
  Put(p + from, n - from);
  Put("\"", 1);
}

void PutName(Form form, const std::string &name, const FieldEntry &field) {
  if (form == Form::kPlain) {
    long long bytes = field.FIELD_LENGTH + (field.START_OFFSET < 0 ? field.START_OFFSET : 0);
    unsigned long long width = bytes <= 0 ? 0 : bytes > kWidest ? name.size() : (unsigned long long)bytes;
    // Cut where a character of the locale ends, never inside one.
    size_t shown = plat::ConWholeText(name.data(), name.size(), width < name.size() ? (size_t)width : name.size());
    Put(name.data(), shown);
    PutBlanks(width - shown);
  } else if (form == Form::kQuoted) {
    Put("\"", 1);
    Put(name.data(), name.size());
    Put("\"", 1);
  } else {
    PutCsvName(name);
  }
}

// The records of a block into out, each built in place by the same Build
// as on one thread, until the block ends, out has no room for another, or
// a typed record is found bad (it and all after it left out).
template <Form kForm, bool kTrim, bool kDecode, bool kTyped>
void BuildBlock(plat::InFile *in, LineBuffer *line, plat::OutFile *out, BlockResult *r) {
  const size_t room = (size_t)InPlaceRoom(OUTPUT_REC_SIZE);
  if constexpr (kTyped) block_tally = r->tally;
  for (;;) {
    r->resume = plat::InTell(in);
    // The same test as OutReserve's: a block is never written from here.
    if (plat::OutLeft(out) < room + 2) {
      r->full = true;
      break;
    }
    size_t len;
    records::Got got;
    line->rec = records::getline(line->rec, &line->size, in, line->limit, &len, &got);
    if (got != records::Got::kLine) {
      r->no_memory = got == records::Got::kNoMemory;
      break;
    }
    size_t n = Build<kForm, true, kTrim, kDecode, kTyped>(plat::OutReserve(out, room), line->rec, len);
    if (kTyped && r->tally->failed) {
      r->tally->at = plat::InRecordAt(in);  // in the block: the caller places it in the input
      break;
    }
    plat::OutEnd(out, n);
    ++r->count;
    r->end = plat::InTell(in);
  }
  if constexpr (kTyped) block_tally = nullptr;
}

template <Form kForm, bool kTrim, bool kDecode, bool kTyped>
void BuildOne(const unsigned char *rec, size_t len, plat::OutFile *out, BlockResult *r) {
  if constexpr (kTyped) block_tally = r->tally;
  size_t n = Build<kForm, true, kTrim, kDecode, kTyped>(plat::OutReserve(out, (size_t)InPlaceRoom(OUTPUT_REC_SIZE)), rec, len);
  if (!kTyped || !r->tally->failed) {
    plat::OutEnd(out, n);
    r->count = 1;
  }
  if constexpr (kTyped) block_tally = nullptr;
}

template <Form kForm, bool kDecode, bool kTyped>
BlockBuilders BuildersWith() {
  if (TRIM) return {BuildBlock<kForm, true, kDecode, kTyped>, BuildOne<kForm, true, kDecode, kTyped>};
  return {BuildBlock<kForm, false, kDecode, kTyped>, BuildOne<kForm, false, kDecode, kTyped>};
}

template <Form kForm>
BlockBuilders BuildersFor() {
  if (TYPED) return CODE_PAGE ? BuildersWith<kForm, true, true>() : BuildersWith<kForm, false, true>();
  return CODE_PAGE ? BuildersWith<kForm, true, false>() : BuildersWith<kForm, false, false>();
}

}  // namespace

Form OutputForm() { return CSV ? Form::kCsv : DELIMITED ? Form::kQuoted : Form::kPlain; }

size_t BuildOutput(const unsigned char *rec, size_t len) {
  MakePageSpecial();
  switch (OutputForm()) {
    case Form::kCsv:
      return BuildGrown<Form::kCsv>(OUTPUT_REC, rec, len);
    case Form::kQuoted:
      return BuildGrown<Form::kQuoted>(OUTPUT_REC, rec, len);
    default:
      return BuildGrown<Form::kPlain>(OUTPUT_REC, rec, len);
  }
}

RecordWriter ChooseWriter() {
  MakePageSpecial();
  if (InPlaceRoom(OUTPUT_REC_SIZE) > plat::kOutRoom) return WriteGrown;
  switch (OutputForm()) {
    case Form::kCsv:
      return InPlace<Form::kCsv>();
    case Form::kQuoted:
      return InPlace<Form::kQuoted>();
    default:
      return InPlace<Form::kPlain>();
  }
}

void WriteRecord() { ChooseWriter()(); }

BlockBuilders ChooseBlockBuilders() {
  MakePageSpecial();
  // A record that cannot be built in place cannot go into a block's output.
  if (InPlaceRoom(OUTPUT_REC_SIZE) > plat::kOutRoom) return {nullptr, nullptr};
  switch (OutputForm()) {
    case Form::kCsv:
      return BuildersFor<Form::kCsv>();
    case Form::kQuoted:
      return BuildersFor<Form::kQuoted>();
    default:
      return BuildersFor<Form::kPlain>();
  }
}

void HoldFirstRecord() {
  // A record built in place needs only the output's buffer, held already;
  // a typed one may hold a bad value or be short, which must be found
  // while an existing output is still untouched.
  if (ChooseWriter() != WriteGrown && !TYPED) return;
  // Built as the first record it is: a typed field's report names it so.
  CountRecords(1);
  held = BuildOutput(INPUT_REC, INPUT_REC_LEN);
  UncountRecord();
  if (held == SIZE_MAX) FailNoMemory("OUTPUT Rec");
}

bool WriteHeldRecord() {
  if (held == SIZE_MAX) return false;
  WriteGrown();
  return true;
}

void WriteHeader() {
  const Form form = OutputForm();
  for (int field = 0; field < TABLE_REC; ++field) {
    if (field > 0 && form != Form::kPlain) Put(",", 1);
    // The name itself, never a copy: it may be megabytes.
    if (FIELD_NAME[field].empty())
      PutName(form, "FIELD" + std::to_string(field + 1), TABLE[field]);
    else
      PutName(form, FIELD_NAME[field], TABLE[field]);
  }
  if (form == Form::kQuoted && !DROPLAST && TABLE_REC > 0) Put(",", 1);
  if (!plat::OutLine(OUTPUT_FILE_PTR, (const unsigned char *)"", 0)) WriteFailed();
}

}  // namespace qrn
