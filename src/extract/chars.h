// --chars: the field table counts UTF-8 characters. Each record's fields
// are found in bytes first, then built by the byte path as they are; a
// record whose bytes up to the furthest field are ASCII needs no finding.
#pragma once

#include <cstddef>
#include <string>

#include "extract/forms.h"
#include "quarnel/quarnel.h"

namespace extract {

// One end of a field, in characters from 0: where it is, whose it is.
struct CharCut {
  long long at;
  int field;
  bool end;
};

// The ends of every field that takes anything, in ascending order, and the
// first character that no field reaches.
struct CharMap {
  const CharCut *cuts;
  size_t n;
  size_t furthest;
};

// The map of the table, made on the main thread before any worker starts;
// it stays until the next one is made.
const CharMap *MakeCharMap(const qrn::FieldEntry *table, int rows);

// The table's fields in bytes of rec: into bytes, one row each. The ascii
// first bytes of rec are ASCII. false when an interrupt came first.
bool MapChars(const CharMap &map, const qrn::FieldEntry *table, int rows, const unsigned char *rec, size_t len,
              size_t ascii, qrn::FieldEntry *bytes);

// The calling thread's room for rows of a table in bytes; nullptr when it
// cannot be had. Kept for the thread's next records.
qrn::FieldEntry *CharRows(int rows);

// The form F built from the bytes found for characters: an instance of
// the byte builder of its own, so that the byte writers' one stays theirs
// alone and is compiled as it was.
template <class F>
struct FromChars : F {};

// A form whose fields count characters: the form F built from bytes.
template <class F>
struct InChars : F {
  using Bytes = FromChars<F>;
  static void Name(const HeaderSink &sink, const std::string &name, const qrn::FieldEntry &field);
};

template <class F>
constexpr bool kInChars = requires { typename F::Bytes; };

template <class List>
struct CharsOf;
template <class... F>
struct CharsOf<FormList<F...>> {
  using Forms = FormList<InChars<F>...>;
};

// The plain form's name padded or cut to its field's characters.
void PlainCharsName(const HeaderSink &sink, const std::string &name, const qrn::FieldEntry &field);

template <class F>
void InChars<F>::Name(const HeaderSink &sink, const std::string &name, const qrn::FieldEntry &field) {
  if constexpr (F::kForm == qrn::Form::kPlain)
    PlainCharsName(sink, name, field);
  else
    F::Name(sink, name, field);
}

}  // namespace extract
