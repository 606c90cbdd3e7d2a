// The field table, from a layout's fields.
#include <string>
#include <utility>

#include "extract/room.h"
#include "layout/field.h"
#include "layout/names.h"
#include "quarnel/quarnel.h"

namespace layout {

// Entry n of the three arrays describes the same field, so they are filled in step, in the order
// given.
void Install(std::vector<Field> fields) {
  int n = 0;
  for (Field &f : fields) {
    qrn::TABLE[n] = f.at;
    qrn::FIELD_TYPE[n] = f.type;
    qrn::FIELD_NAME[n] = std::move(f.name);
    ++n;
  }
  qrn::TABLE_REC = n;
  // Drops what an earlier layout left here, so InstallOccurs must come after Install, not before.
  qrn::OCCURS = qrn::Occurs();
}

void InstallOccurs(qrn::Occurs occurs) {
  static unsigned long long installed;
  // Stamps run 1, 2, 3 and so on, so two installs differ even when their contents are equal.
  occurs.stamp = ++installed;
  qrn::OCCURS = std::move(occurs);
}

bool KeepNames() { return qrn::HEADER || qrn::FIELDS || qrn::JSON; }

}  // namespace layout

namespace qrn {

std::string FieldKey(int field) {
  const std::string &name = FIELD_NAME[field];
  return name.empty() ? layout::UnnamedKey((size_t)field) : name;
}

unsigned long long TableRoom() {
  const Form form = OutputForm();
  const bool decoded = CODE_PAGE != nullptr;
  unsigned long long room = 0;
  for (int i = 0; i < TABLE_REC; ++i) {
    const unsigned long long declared = (unsigned long long)TABLE[i].FIELD_LENGTH;
    // Under CHARS the declared length is scaled by kCharRoom before any room is worked out from
    // it.
    const unsigned long long length = CHARS ? kCharRoom * declared : declared;
    room += FIELD_TYPE[i].number ? NumberRoom(length) : FieldRoom(form, length, decoded);
    // Sized through FieldKey, so a field with an empty name counts its substitute key, not zero
    // bytes.
    if (form == Form::kJson) room += JsonKeyRoom(FieldKey(i).size());
  }
  return room;
}

}  // namespace qrn
