// Layout files: the fields of a file written for another tool.
#include <utility>
#include <vector>

#include "layout/copybook.h"
#include "layout/field.h"
#include "layout/names.h"
#include "layout/schema.h"
#include "quarnel/quarnel.h"

namespace layout {

std::vector<Field> SchemaTable(const std::vector<qrn::SchemaField> &rows) {
  std::vector<Field> fields;
  fields.reserve(rows.size());
  for (const qrn::SchemaField &row : rows) {
    Field f{};
    f.at = qrn::FieldEntry{row.offset, row.length};
    if (KeepNames()) f.name = row.name;
    fields.push_back(std::move(f));
  }
  return fields;
}

// A copybook's fields keep their names always: bad values and the summary
// name them too.
std::vector<Field> CopybookTable(const std::vector<qrn::CopyField> &rows) {
  const bool ebcdic = qrn::CODE_PAGE && decode::CodePageIsEbcdic(qrn::CODE_PAGE);
  std::vector<Field> fields;
  fields.reserve(rows.size());
  for (const qrn::CopyField &row : rows) {
    Field f{};
    f.at = qrn::FieldEntry{row.offset, row.length};
    if (row.number) {
      f.type = qrn::FieldType{true, row.num};
      // The copybook's own description is copied first and the run's settings are laid over it:
      // keep_zeros takes hold for zoned numbers alone, and only edited ones are given the code
      // page.
      f.type.num.ebcdic = ebcdic;
      f.type.num.keep_zeros = qrn::KEEP_ZEROS && row.num.kind == decode::NumKind::kZoned;
      f.type.num.ieee = qrn::FLOAT_FORMAT == qrn::FloatFormat::kIeee;
      if (row.num.kind == decode::NumKind::kEdited) f.type.num.page = qrn::CODE_PAGE;
    }
    f.name = row.name;
    fields.push_back(std::move(f));
  }
  return fields;
}

// When EveryField refuses, the offer is left unchanged, because the rows are gathered before
// anything is written to it.
bool CopybookOffer(const qrn::Copybook &book, bool every, Offer *offer) {
  std::vector<qrn::CopyField> rows;
  if (!every)
    rows = book.fields;
  else if (!qrn::EveryField(book, kMostOffered, &rows))
    return false;
  // CopyNames must run before CopybookTable: it writes the unique names into rows and moves the
  // table's rows to the front, and the groups hold indices into that new order, which
  // offer->fields then follows.
  CopyNames(book, &rows, &offer->table, every ? &offer->groups : nullptr);
  offer->fields = CopybookTable(rows);
  return true;
}

}  // namespace layout
