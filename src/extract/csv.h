// The CSV form (--csv): commas between fields, quotes only where a field
// needs them.
#pragma once

#include <string>

#include "extract/fields.h"
#include "extract/forms.h"
#include "extract/typed.h"

namespace extract {

struct Csv {
  static constexpr qrn::Form kForm = qrn::Form::kCsv;

  template <bool kInPlace>
  [[gnu::always_inline]] static size_t Text(unsigned char *d, const unsigned char *s, size_t size, bool one_piece,
                                            bool &cut) {
    size_t n = CsvField(d, s, size, one_piece, cut);
    d[n] = ',';
    return n + 1;
  }
  [[gnu::always_inline]] static size_t DecodedText(unsigned char *d, const unsigned char *s, size_t size,
                                                   const Page &page, bool one_piece, bool &cut) {
    size_t n = DecodedCsvField(d, s, size, page, one_piece, cut);
    d[n] = ',';
    return n + 1;
  }
  // The digits never need quotes.
  static size_t Number(unsigned char *d, int field, const unsigned char *rec, size_t len) {
    size_t size = qrn::NumberText(field, rec, len, d);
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
    return n;
  }

  // The header: commas between the names, and one after the last.
  static constexpr bool kNameCommas = true;
  static constexpr bool CommaAfterNames(bool) { return false; }
  static void Name(const HeaderSink &sink, const std::string &name, const qrn::FieldEntry &field);
};

}  // namespace extract
