// Loading the job's layout: the files read, and every refusal of them told.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <string>
#include <string_view>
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

// The fields the list chooses (--fields'), named as --names says, into the table.
void InstallChosen(layout::Offer offer, const char *list = FIELDS) {
  offer.keyed = JSON;
  layout::Choice c = layout::Choose(std::move(offer), list, SQL_NAMES != 0);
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

bool SameName(std::string_view a, std::string_view b) {
  return plat::SameIgnoringCase(a.data(), a.size(), b.data(), b.size());
}

// A --segment's value and the group its records are read with; nullptr:
// the layout as written.
struct SegmentRule {
  std::string value;
  const layout::Group *group;
};

// Whether the offer's fields all stand beside the table, in an alternative.
bool AllBeside(const layout::Offer &offer, const layout::Group &g) {
  for (size_t f : g.fields)
    if (f < offer.table) return false;
  return true;
}

// The bytes [from, to) that fields take in the record, from their first to their last.
struct Bytes {
  long long from = LLONG_MAX, to = 0;
  void Add(const layout::Field &f) {
    const long long at = f.at.START_OFFSET < 0 ? 0 : f.at.START_OFFSET;
    from = std::min(from, at);
    to = std::max(to, at + f.at.FIELD_LENGTH);
  }
  bool Overlaps(const layout::Field &f) const {
    const long long at = f.at.START_OFFSET < 0 ? 0 : f.at.START_OFFSET;
    return at < to && from < at + f.at.FIELD_LENGTH;
  }
};

Bytes GroupBytes(const layout::Offer &offer, const layout::Group &g) {
  Bytes b;
  for (size_t f : g.fields) b.Add(offer.fields[f]);
  return b;
}

// A group of the record as written that an alternative redefines, or an
// alternative: the group a --segment's records may be read with.
bool IsAlternative(const layout::Offer &offer, const layout::Group &g, size_t at) {
  if (AllBeside(offer, g)) return true;
  for (size_t f : g.fields)
    if (f >= offer.table || f == at) return false;
  const Bytes bytes = GroupBytes(offer, g);
  for (size_t o = offer.table; o < offer.fields.size(); ++o)
    if (bytes.Overlaps(offer.fields[o])) return true;
  return false;
}

std::vector<SegmentRule> SegmentRules(const layout::Offer &offer, size_t at) {
  std::vector<SegmentRule> rules;
  for (const std::string &given : SEGMENTS) {
    const size_t eq = given.rfind('=');
    SegmentRule rule{given.substr(0, eq), nullptr};
    for (const SegmentRule &r : rules)
      if (r.value == rule.value)
        Fail(kStatusRefused, nullptr, "Option --segment takes value %.*s twice; give each value once.\n",
             Len(rule.value), rule.value.data());
    if (eq != std::string::npos) {
      const std::string_view name = std::string_view(given).substr(eq + 1);
      for (const layout::Group &g : offer.groups)
        if (!rule.group && SameName(g.name, name)) rule.group = &g;
      if (!rule.group || !IsAlternative(offer, *rule.group, at))
        Fail(kStatusRefused, nullptr, "Option --segment %.*s: COPYBOOK FILE %.*s has no REDEFINES alternative "
             "named %.*s.\n", Len(given), given.data(), Len(LAYOUT_FILE), LAYOUT_FILE.data(), (int)name.size(),
             name.data());
    }
    rules.push_back(std::move(rule));
  }
  return rules;
}

// The columns: the record's fields outside every group named (all of them
// when a segment is read as written), then each group's, in the
// copybook's order; *common marks the first kind's that no group holds.
std::vector<size_t> SegmentColumns(const layout::Offer &offer, const std::vector<SegmentRule> &rules,
                                   std::vector<bool> *common) {
  common->assign(offer.fields.size(), false);
  bool as_written = false;
  std::vector<bool> named(offer.fields.size(), false);
  std::vector<Bytes> areas;
  for (const SegmentRule &r : rules) {
    as_written |= !r.group;
    if (!r.group) continue;
    for (size_t f : r.group->fields) named[f] = true;
    areas.push_back(GroupBytes(offer, *r.group));
  }
  std::vector<size_t> columns;
  for (size_t f = 0; f < offer.table; ++f) {
    bool inside = named[f];
    for (const Bytes &area : areas) inside = inside || area.Overlaps(offer.fields[f]);
    (*common)[f] = !inside;
    if (!inside || as_written) columns.push_back(f);
  }
  for (size_t f = 0; f < offer.fields.size(); ++f)
    if (named[f] && !(f < offer.table && as_written)) columns.push_back(f);
  return columns;
}

// Each segment's rows of the table: what its records fill.
void MakeSegmentRows(const layout::Offer &offer, const std::vector<SegmentRule> &rules,
                     const std::vector<size_t> &columns, const std::vector<bool> &common) {
  for (const SegmentRule &r : rules) {
    std::vector<bool> fills(offer.fields.size(), false);
    for (size_t f = 0; f < offer.fields.size(); ++f) fills[f] = r.group ? common[f] : f < offer.table;
    if (r.group)
      for (size_t f : r.group->fields) fills[f] = true;
    SegmentRows rows{r.value, {}};
    for (size_t f : columns) rows.presence.push_back(fills[f] ? Presence::kThere : Presence::kMissing);
    SEGMENT_ROWS.push_back(std::move(rows));
  }
}

// The fields --segment reads, each record by its own segment's layout.
void InstallSegments(layout::Offer offer) {
  size_t at = 0;
  while (at < offer.table && !SameName(offer.fields[at].name, SEGMENT_FIELD)) ++at;
  if (at == offer.table)
    Fail(kStatusRefused, nullptr, "Option --segment-field: COPYBOOK FILE %.*s has no field %.*s outside its "
         "REDEFINES alternatives.\n", Len(LAYOUT_FILE), LAYOUT_FILE.data(), Len(SEGMENT_FIELD), SEGMENT_FIELD.data());
  const std::vector<SegmentRule> rules = SegmentRules(offer, at);
  std::vector<bool> common;
  const std::vector<size_t> columns = SegmentColumns(offer, rules, &common);
  if (!common[at])
    Fail(kStatusRefused, nullptr, "Option --segment-field: field %.*s stands inside a group a --segment "
         "names; it must stand outside them all.\n", Len(SEGMENT_FIELD), SEGMENT_FIELD.data());
  if (columns.size() > (size_t)kTableRows)
    Fail(kStatusRefused, nullptr, "Option --segment: the segments' fields are more than %d.\n", kTableRows);
  MakeSegmentRows(offer, rules, columns, common);
  std::string list;
  for (size_t c = 0; c < columns.size(); ++c) {
    if (columns[c] == at) SEGMENT_AT = (int)c;
    list += (c ? "," : "") + offer.fields[columns[c]].name;
  }
  InstallChosen(std::move(offer), list.c_str());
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
  if (!book.occurs.nodes.empty() && !SEGMENTS.empty())
    Fail(kStatusRefused, nullptr, "Option --segment cannot read COPYBOOK FILE %.*s, whose tables depend on counts "
         "in the record (OCCURS DEPENDING ON).\n", Len(LAYOUT_FILE), LAYOUT_FILE.data());
  layout::Offer offer;
  if (!layout::CopybookOffer(book, FIELDS != nullptr || !SEGMENTS.empty(), &offer))
    Fail(kStatusRefused, nullptr, "Option %s: COPYBOOK FILE %.*s and its REDEFINES alternatives describe "
         "more than %zu fields, too many to choose from.\n", FIELDS ? "--fields" : "--segment", Len(LAYOUT_FILE),
         LAYOUT_FILE.data(), layout::kMostOffered);
  UseLengthField(offer, book.occurs.nodes.empty() ? offer.fields.size() : (size_t)book.occurs.fixed);
  if (SEGMENTS.empty())
    InstallChosen(std::move(offer));
  else
    InstallSegments(std::move(offer));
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
