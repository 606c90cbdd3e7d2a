// What the field layouts share.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "quarnel/quarnel.h"

namespace qrn {
struct SchemaField;
struct CopyField;
struct Copybook;
}  // namespace qrn

namespace layout {

// One field of a layout, whichever file declared it.
struct Field {
  qrn::FieldEntry at;
  qrn::FieldType type;  // text unless a copybook says it is a number
  std::string name;     // empty: none kept
};

// Makes fields the field table: the one writer of TABLE, FIELD_TYPE,
// FIELD_NAME and TABLE_REC. At most kTableRows fields; taken by value so
// that a layout's names move into the table.
void Install(std::vector<Field> fields);
// The copybook's tables that a count in the record counts, beside the
// fields Install made of it.
void InstallOccurs(qrn::Occurs occurs);

// A schema's rows and a copybook's fields as a layout's; a copybook's
// numbers learn the code page's zone here.
std::vector<Field> SchemaTable(const std::vector<qrn::SchemaField> &rows);
std::vector<Field> CopybookTable(const std::vector<qrn::CopyField> &rows);

// A copybook's fields, uniquely named (names.h), with its groups; every:
// those of its REDEFINES alternatives too, false when they are more than
// kMostOffered.
struct Offer;
constexpr size_t kMostOffered = 100000;
bool CopybookOffer(const qrn::Copybook &book, bool every, Offer *offer);

// Whether a control file's or a schema's names are kept: a header or
// --fields needs them, and --json for its keys.
bool KeepNames();

// Trims blanks (0x20 only) from both ends of str in place, a final line feed
// kept behind the text; a single character is never removed from the front.
// Returns the new length; the string is NUL-terminated there.
size_t DropBlanks(unsigned char *str, size_t len);

}  // namespace layout
