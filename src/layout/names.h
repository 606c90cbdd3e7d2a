// The names a layout's fields are written and chosen by: unique, as
// written or as SQL identifiers. Pure: fields in, fields out.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "layout/copybook.h"
#include "layout/field.h"

namespace layout {

// The name as an SQL identifier: ASCII letters in lower case, digits and
// _; every other character (a UTF-8 sequence counted as one) becomes _, and
// a leading digit is put behind a _. Empty stays empty.
std::string SqlName(std::string_view name);

// Names that repeat (ASCII case ignored) made unique: the first keeps its
// name, each later one takes _2, _3, ... (the first such that no name
// has); a fixed name is never changed, and an empty one is passed over.
void MakeDistinct(std::vector<std::string> *names, const std::vector<bool> &fixed);

// A name that stands for several fields: a copybook's group, or an item
// that occurs more than once; fields are indices into the offer's.
struct Group {
  std::string name;
  std::vector<size_t> fields;
};

// What a layout offers to be written and chosen: its table first, then
// what it describes beside it (a copybook's REDEFINES alternatives).
struct Offer {
  std::vector<Field> fields;
  size_t table = 0;  // the first fields, written when nothing is chosen
  std::vector<Group> groups;
  // A control file's or schema's names, written as they always were,
  // repeats and all, unless a switch asks for names of another kind.
  bool as_written = false;
  // Named as JSON keys, where an unnamed field's key is UnnamedKey's.
  bool keyed = false;
};

// The JSON key of an unnamed field at place field (from 0) of the table.
std::string UnnamedKey(size_t field);

// A copybook's fields named uniquely: a name that two of its entries share
// is put behind the name of the nearest group that tells them apart
// (G1-AMT, G2-AMT; FILLER groups have none), or of one further up where
// the nearest are alike; one that no group tells apart is numbered by
// MakeDistinct, in the order the entries stand. The table's fields are
// named first, among themselves: a REDEFINES alternative (or a record
// after the first), and a group, that shares a name with one of them is
// the one told apart, so that what the table writes never depends on them.
// Rows are the copybook's fields (its table, or EveryField's when groups
// are asked for); they come back table first, and *table counts those.
void CopyNames(const qrn::Copybook &book, std::vector<qrn::CopyField> *rows, size_t *table,
               std::vector<Group> *groups);

// What --fields and --names make of an offer.
enum class ChoiceError { kNone, kUnknown, kTwice, kEmpty, kTooMany };
struct Choice {
  std::vector<Field> fields;  // the table to install
  ChoiceError error = ChoiceError::kNone;
  std::string name;   // the name that is wrong
  std::string names;  // kUnknown: the names that may be given, one line
};

// The fields the list (names between commas; nullptr: the table) chooses,
// found by their names in either form, ASCII case ignored, and named in
// the form sql says. An unnamed field of the table is FIELDn, its place.
Choice Choose(Offer offer, const char *list, bool sql);

}  // namespace layout
