// Loading the job's layout: the files read, and every refusal of them told.
#include <cerrno>
#include <string>
#include <vector>

#include "records/records.h"
#include "quarnel/quarnel.h"
#include "layout/copybook.h"
#include "layout/field.h"
#include "layout/names.h"
#include "layout/schema.h"
#include "extract/typed.h"
#include "job/job.h"

namespace qrn {

namespace {

constexpr size_t kChunk = 1 << 20;
// No layout of 10,000 fields comes near this; a larger file is no layout.
constexpr size_t kLongestLayout = 16 << 20;

// The whole file, read the way the input is: an interrupt, a FIFO or a
// directory is answered as there. The file's identity goes to *id.
std::string ReadLayout(const char *what, plat::FileId *id) {
  plat::InFile *f = plat::InNew(plat::InMode::kRecord, kChunk);
  if (!f) FailNoMemory("Layout Rec");
  if (!plat::InOpen(f, LAYOUT_FILE.data(), LAYOUT_FILE.size(), false) || !records::InFirstRead(f)) {
    if (errno == EINTR) CheckBreak();
    CannotOpen(what, LAYOUT_FILE);
  }
  *id = plat::InId(f);
  std::string text;
  std::vector<unsigned char> chunk(kChunk);
  for (;;) {
    plat::InStatus status;
    size_t n = records::InReadLine(f, chunk.data(), kChunk, false, &status);
    if (status == plat::InStatus::kInterrupt) AnswerBreak();
    if (status == plat::InStatus::kError) CannotRead(what, LAYOUT_FILE);
    if (status == plat::InStatus::kEnd) break;
    if (text.size() + n > kLongestLayout)
      Fail(kStatusRefused, nullptr, "%s FILE %.*s is larger than 16 MiB: no layout is that long.\n", what,
           Len(LAYOUT_FILE), LAYOUT_FILE.data());
    text.append((const char *)chunk.data(), n);
  }
  plat::InClose(f);
  return text;
}

// The fields --fields chooses, named as --names says, into the table.
void InstallChosen(layout::Offer offer) {
  layout::Choice c = layout::Choose(std::move(offer), FIELDS, SQL_NAMES != 0);
  switch (c.error) {
    case layout::ChoiceError::kNone:
      break;
    case layout::ChoiceError::kUnknown:
      if (c.names.empty())
        Fail(kStatusRefused, nullptr, "Option --fields: no field is named %.*s; the layout has no fields.\n",
             Len(c.name), c.name.data());
      Fail(kStatusRefused, nullptr, "Option --fields: no field is named %.*s. The names are\n%.*s\n", Len(c.name),
           c.name.data(), Len(c.names), c.names.data());
    case layout::ChoiceError::kTwice:
      Fail(kStatusRefused, nullptr, "Option --fields takes field %.*s twice; name each field once.\n", Len(c.name),
           c.name.data());
    case layout::ChoiceError::kEmpty:
      Fail(kStatusRefused, nullptr, "Option --fields needs names separated by commas, not %.*s\n", Len(c.name),
           c.name.data());
    case layout::ChoiceError::kTooMany:
      Fail(kStatusRefused, nullptr, "Option --fields takes more than %d fields at %.*s\n", kTableRows, Len(c.name),
           c.name.data());
  }
  layout::Install(std::move(c.fields));
}

// A control file's or schema's names as the header always wrote them,
// repeats and all; a table's columns must differ, and so must JSON's keys:
// a key that repeats loses a value in most readers.
bool WrittenAsGiven() { return DESCRIBE == Description::kNone && !JSON; }

// The control file's fields, installed as read, chosen and named again.
void ChooseControlFields() {
  layout::Offer offer;
  for (int i = 0; i < TABLE_REC; ++i) offer.fields.push_back({TABLE[i], FIELD_TYPE[i], std::move(FIELD_NAME[i])});
  offer.table = offer.fields.size();
  offer.as_written = WrittenAsGiven();
  InstallChosen(std::move(offer));
}

void LoadSchema(plat::FileId *id) {
  std::string text = ReadLayout("SCHEMA", id);
  std::vector<SchemaField> fields;
  SchemaError error;
  if (!ParseSchema(text.data(), text.size(), kTableRows, &fields, &error))
    Fail(kStatusRefused, nullptr, "SCHEMA FILE %.*s, line %lld: %s.\n", Len(LAYOUT_FILE), LAYOUT_FILE.data(),
         error.line, error.why.c_str());
  layout::Offer offer;
  offer.fields = layout::SchemaTable(fields);
  offer.table = offer.fields.size();
  offer.as_written = WrittenAsGiven();
  InstallChosen(std::move(offer));
}

// --length-field's field by the name a header gives it (names differ,
// letter case ignored), the record's own fields before any alternative.
// Under --occurs shift only the first `fixed` fields stand where the
// table says: one after them would be read at a place it has not.
void UseLengthField(const layout::Offer &offer, size_t fixed) {
  const std::string &name = LENGTH_FIELD;
  if (name.empty()) return;
  const layout::Field *found = nullptr;
  for (const layout::Field &f : offer.fields) {
    if (!plat::SameIgnoringCase(f.name.data(), f.name.size(), name.data(), name.size())) continue;
    found = &f;
    break;
  }
  if (!found) return job::UseLengthField(0, 0, nullptr);
  if (OCCURS_MODE == OccursMode::kShift && (size_t)(found - offer.fields.data()) >= fixed)
    Fail(kStatusRefused, nullptr, "Field %.*s of the copybook stands after a table whose count is in the record; "
         "--length-field needs a field before it\n", Len(name), name.data());
  job::UseLengthField(found->at.START_OFFSET, found->at.FIELD_LENGTH, &found->type);
}

// What a copybook written from column 1 is told when read as a card.
const char kFreeFormHint[] =
    "Columns 1-6 are the sequence area and 7 the indicator: a copybook's text is read from column 8 to 72.\n"
    "One written from column 1 is read with --copybook-format free.\n";

void LoadCopybook(plat::FileId *id) {
  std::string text = ReadLayout("COPYBOOK", id);
  Copybook book;
  CopyError error;
  if (!ParseCopybook(text.data(), text.size(), COPYBOOK_FORMAT, kTableRows, &book, &error))
    Fail(kStatusRefused, nullptr, "COPYBOOK FILE %.*s, line %lld: %.*s.\n%s", Len(LAYOUT_FILE), LAYOUT_FILE.data(),
         error.line, Len(error.why), error.why.data(), error.column_1 ? kFreeFormHint : "");
  // A record's counts place every field of the copybook, in its order.
  if (!book.occurs.nodes.empty() && FIELDS)
    Fail(kStatusRefused, nullptr, "Option --fields cannot choose among the fields of COPYBOOK FILE %.*s, whose "
         "tables depend on counts in the record (OCCURS DEPENDING ON).\n", Len(LAYOUT_FILE), LAYOUT_FILE.data());
  layout::Offer offer;
  if (!layout::CopybookOffer(book, FIELDS != nullptr, &offer))
    Fail(kStatusRefused, nullptr, "Option --fields: COPYBOOK FILE %.*s and its REDEFINES alternatives describe "
         "more than %zu fields, too many to choose from.\n", Len(LAYOUT_FILE), LAYOUT_FILE.data(), layout::kMostOffered);
  UseLengthField(offer, book.occurs.nodes.empty() ? offer.fields.size() : (size_t)book.occurs.fixed);
  InstallChosen(std::move(offer));
  if (!book.occurs.nodes.empty()) layout::InstallOccurs(std::move(book.occurs));
  job::UseCopybookLength(book.length);
}

}  // namespace

void ControlTooLong() {
  errno = EFBIG;
  Fail(kStatusFailed, "Unable to use it", "Control File   is to long");
}

void ReportControl(ControlError e, size_t shown) {
  static const char *const kMessages[] = {
      nullptr,
      "Non-numeric character in field Starting Byte\n",
      "Non-numeric character in field size\n",
      "Field Starting Byte out of range\n",
      "Field size out of range\n",
  };
  switch (e) {
    case ControlError::kNone:
      return;
    case ControlError::kInterrupted:
      c_break(0);
    case ControlError::kReadFailed:
      CannotRead("CONTROL", CONTROL_FILE);
    case ControlError::kNoMemory:
      FailNoMemory("CONTROL Rec");
    case ControlError::kLineTooLong:
      ControlTooLong();
    case ControlError::kFieldsFromLayout:
      Fail(kStatusRefused, nullptr, "The fields come from %s: the control file may name only the files.\n"
           "ERROR in Line(%lld): %.*s\n", job::LayoutSwitch(), INFO_REC + 1, (int)shown, (const char *)CONTROL_REC);
    default:
      // The reason is plain ASCII: shown as outside text, it is shown as it is.
      Fail(kStatusRefused, nullptr, "%sERROR in Line(%lld): %.*s", kMessages[(int)e], INFO_REC + 1, (int)shown,
           (const char *)CONTROL_REC);
  }
}

plat::FileId LoadLayout() {
  plat::FileId id;
  switch (LAYOUT) {
    case Layout::kSchema:
      LoadSchema(&id);
      break;
    case Layout::kCopybook:
      LoadCopybook(&id);
      break;
    case Layout::kControl:
      ChooseControlFields();
      break;
  }
  return id;
}

}  // namespace qrn
