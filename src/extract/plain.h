// The plain form: the fields run together, a header's names padded or cut
// to their fields' widths.
#pragma once

#include <string>

#include "extract/fields.h"
#include "extract/forms.h"
#include "extract/typed.h"

namespace extract {

struct Plain {
  static constexpr qrn::Form kForm = qrn::Form::kPlain;

  template <bool kInPlace>
  [[gnu::always_inline]] static size_t Text(unsigned char *d, const unsigned char *s, size_t size, bool one_piece,
                                            bool &cut) {
    CopyText<kInPlace>(d, s, size, one_piece, cut);
    return size;
  }
  [[gnu::always_inline]] static size_t DecodedText(unsigned char *d, const unsigned char *s, size_t size,
                                                   const Page &page, bool, bool &cut) {
    return Decode(page, s, size, d, cut);
  }
  static size_t Number(unsigned char *d, int field, const unsigned char *rec, size_t len) {
    return qrn::NumberText(field, rec, len, d);
  }
  static size_t End(unsigned char *, size_t n, int, bool) { return n; }

  // The header: commas between the names, and one after the last.
  static constexpr bool kNameCommas = false;
  static constexpr bool CommaAfterNames(bool) { return false; }
  static void Name(const HeaderSink &sink, const std::string &name, const qrn::FieldEntry &field);
};

}  // namespace extract
