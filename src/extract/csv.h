// The CSV form (--csv): commas between fields, quotes only where a field
// needs them.
#pragma once

#include <cstring>
#include <string>

#include "extract/fields.h"
#include "extract/forms.h"
#include "extract/typed.h"

namespace extract {

// A loader takes an unquoted empty cell for NULL, a quoted one for text: a
// copybook's empty number is NULL, so its empty text is written "". With
// --null the NULL is that text, and every other cell that reads as it is
// quoted, so that none loads as NULL; a cell needs no more than two
// quotes for that, which its room holds.
inline bool ReadsAsNull(const unsigned char *d, size_t n) {
  return qrn::NULL_GIVEN && n == qrn::NULL_TEXT.size() && memcmp(d, qrn::NULL_TEXT.data(), n) == 0;
}
inline bool MarkText(const unsigned char *d, size_t n) {
  return n == 0 ? qrn::TYPED || qrn::NULL_GIVEN : ReadsAsNull(d, n);
}
inline size_t InQuotes(unsigned char *d, size_t n) {
  memmove(d + 1, d, n);
  d[0] = d[n + 1] = '"';
  return n + 2;
}

struct Csv {
  static constexpr qrn::Form kForm = qrn::Form::kCsv;

  template <bool kInPlace>
  [[gnu::always_inline]] static size_t Text(unsigned char *d, const unsigned char *s, size_t size, bool one_piece,
                                            bool &cut) {
    size_t n = CsvField(d, s, size, one_piece, cut);
    if (MarkText(d, n)) n = InQuotes(d, n);
    d[n] = ',';
    return n + 1;
  }
  [[gnu::always_inline]] static size_t DecodedText(unsigned char *d, const unsigned char *s, size_t size,
                                                   const Page &page, bool one_piece, bool &cut) {
    size_t n = DecodedCsvField(d, s, size, page, one_piece, cut);
    if (MarkText(d, n)) n = InQuotes(d, n);
    d[n] = ',';
    return n + 1;
  }
  // A field of a record whose fields need no quotes for their bytes; with
  // marks false no field needs them to be told from a NULL either.
  static bool Marks() { return qrn::TYPED || qrn::NULL_GIVEN; }
  template <bool kInPlace>
  [[gnu::always_inline]] static size_t BareText(unsigned char *d, const unsigned char *s, size_t size, bool one_piece,
                                                bool &cut, bool marks) {
    CopyText<kInPlace>(d, s, size, one_piece, cut);
    if (marks && MarkText(d, size)) size = InQuotes(d, size);
    d[size] = ',';
    return size + 1;
  }
  [[gnu::always_inline]] static size_t BareDecodedText(unsigned char *d, const unsigned char *s, size_t size,
                                                       const Page &page, bool &cut, bool marks) {
    size_t n = Decode(page, s, size, d, cut);
    if (marks && MarkText(d, n)) n = InQuotes(d, n);
    d[n] = ',';
    return n + 1;
  }
  // The digits never need quotes, unless they read as --null's text.
  static size_t Number(unsigned char *d, int field, const unsigned char *rec, size_t len) {
    size_t size = qrn::NumberText(field, rec, len, d);
    if (size == 0 && qrn::NULL_GIVEN) {
      size = qrn::NULL_TEXT.size();
      memcpy(d, qrn::NULL_TEXT.data(), size);
    } else if (ReadsAsNull(d, size)) {
      size = InQuotes(d, size);
    }
    d[size] = ',';
    return size + 1;
  }
  static size_t End(unsigned char *out, size_t n, int rows, bool) {
    if (rows > 0) --n;  // no comma after the last field
    // One empty field would make an empty line, which readers take for none.
    if (rows == 1 && n == 0) {
      out[0] = out[1] = '"';
      n = 2;
    }
    // A line of \. alone ends the data PostgreSQL's COPY takes from psql;
    // quoted, it is text (--null's own text aside: that is a NULL).
    if (rows == 1 && n == 2 && out[0] == '\\' && out[1] == '.' && !ReadsAsNull(out, 2)) n = InQuotes(out, 2);
    return n;
  }

  // The header: commas between the names, and one after the last.
  static constexpr bool kNameCommas = true;
  static constexpr bool CommaAfterNames(bool) { return false; }
  static void Name(const HeaderSink &sink, const std::string &name, const qrn::FieldEntry &field);
};

}  // namespace extract
