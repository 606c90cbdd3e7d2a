// The quoted form (-d): each field in double quotes and followed by a
// comma, the last one's dropped unless asked to stay.
#pragma once

#include <string>

#include "extract/fields.h"
#include "extract/forms.h"
#include "extract/typed.h"

namespace extract {

struct Quoted {
  static constexpr qrn::Form kForm = qrn::Form::kQuoted;

  template <bool kInPlace>
  [[gnu::always_inline]] static size_t Text(unsigned char *d, const unsigned char *s, size_t size, bool one_piece,
                                            bool &cut) {
    d[0] = '"';
    CopyText<kInPlace>(d + 1, s, size, one_piece, cut);
    d[size + 1] = '"';
    d[size + 2] = ',';
    return size + 3;
  }
  [[gnu::always_inline]] static size_t DecodedText(unsigned char *d, const unsigned char *s, size_t size,
                                                   const Page &page, bool, bool &cut) {
    size_t m = Decode(page, s, size, d + 1, cut);
    d[0] = '"';
    d[m + 1] = '"';
    d[m + 2] = ',';
    return m + 3;
  }
  static size_t Number(unsigned char *d, int field, const unsigned char *rec, size_t len) {
    d[0] = '"';
    size_t size = qrn::NumberText(field, rec, len, d + 1);
    d[size + 1] = '"';
    d[size + 2] = ',';
    return size + 3;
  }
  static size_t End(unsigned char *, size_t n, int, bool droplast) { return droplast && n > 0 ? n - 1 : n; }

  // The header: commas between the names, and one after the last.
  static constexpr bool kNameCommas = true;
  static constexpr bool CommaAfterNames(bool droplast) { return !droplast; }
  static void Name(const HeaderSink &sink, const std::string &name, const qrn::FieldEntry &field);
};

}  // namespace extract
