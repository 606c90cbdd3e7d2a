#include "extract/plan.h"

#include <string>
#include <vector>

#include "decode/codepage.h"
#include "extract/chars.h"
#include "extract/jsonl.h"
#include "extract/reach.h"
#include "quarnel/quarnel.h"

namespace extract {

namespace {

// The bytes of the run's code page that decode to CSV's special
// characters: a field's need of quotes is told from the bytes it is
// decoded from, which are there to look at, while the decoded bytes would
// still be on their way to memory. Kept for the code page they were made
// for; the builders only read them.
Special page_special;
const unsigned char *page_narrow;
const decode::CodePage *page_special_for;

void MakePageSpecial(const decode::CodePage *cp) {
  if (page_special_for == cp || !cp) return;
  Special &page = page_special;
  page_special_for = cp;
  page_narrow = decode::NarrowBytes(cp);
  page.one_each = true;
  for (bool &is : page.is) is = false;
  for (int c = 0; c < 4; ++c) {
    int found = 0;
    for (int b = 0; b < 256; ++b) {
      if (!decode::DecodesTo(cp, (unsigned char)b, kSpecialChars[c])) continue;
      page.is[b] = true;
      page.b[c] = (unsigned char)b;
      ++found;
    }
    if (found != 1) page.one_each = false;
  }
}

// The JSON form's page: each byte's UTF-8 escaped once, for the builders
// to copy.
JsonPage json_page;
const decode::CodePage *json_page_for;

void MakeJsonPage(const decode::CodePage *cp) {
  if (json_page_for == cp || !cp) return;
  json_page_for = cp;
  for (int b = 0; b < 256; ++b) {
    unsigned char byte = (unsigned char)b, utf8[decode::kMaxUtf8PerByte];
    const size_t m = decode::DecodeText(cp, &byte, 1, utf8);
    JsonChar &c = json_page.of[b];
    bool bad = false;
    c = JsonChar{};
    c.n = (unsigned char)JsonEscape(c.b, utf8, m, bad);
    json_page.narrow[b] = c.n == 1 ? c.b[0] : decode::kWideByte;
  }
}

// The fields' keys, escaped once: "NAME": each, the first after the
// record's opening brace; a name that is no UTF-8 keyed with U+FFFD. The
// same keys made again are kept where they are: a plan made before still
// reads them.
std::string key_bytes;
std::vector<size_t> key_at;

void MakeKeys(int rows) {
  std::string bytes;
  std::vector<size_t> at;
  std::string key;
  for (int field = 0; field < rows; ++field) {
    at.push_back(bytes.size());
    const std::string name = qrn::FieldKey(field);
    key.assign((size_t)qrn::JsonKeyRoom(name.size()), '\0');
    unsigned char *k = (unsigned char *)key.data();
    size_t n = 0;
    if (field == 0) k[n++] = '{';
    k[n++] = '"';
    bool bad = false;
    n += JsonEscape(k + n, (const unsigned char *)name.data(), name.size(), bad);
    k[n++] = '"';
    k[n++] = ':';
    bytes.append(key, 0, n);
  }
  at.push_back(bytes.size());
  bytes.append(qrn::kSlack, '\0');
  if (bytes == key_bytes && at == key_at) return;
  key_bytes.swap(bytes);
  key_at.swap(at);
}

}  // namespace

Plan Compile(const job::Job &job, Grow grow) {
  MakePageSpecial(job.code_page);
  Plan plan{};
  plan.rows = qrn::TABLE_REC;
  plan.table = qrn::TABLE;
  plan.types = qrn::FIELD_TYPE;
  plan.names = qrn::FIELD_NAME;
  plan.page = {job.code_page, job.code_page ? page_narrow : nullptr, job.code_page ? &page_special : &kSpecial, nullptr};
  plan.reach = MakeReach(job, *plan.page.special);
  plan.chars = job.chars ? MakeCharMap(qrn::TABLE, qrn::TABLE_REC) : nullptr;
  plan.form = job.form;
  if (job.form == qrn::Form::kJson) {
    MakeJsonPage(job.code_page);
    plan.page.json = job.code_page ? &json_page : nullptr;
    MakeKeys(plan.rows);
    plan.keys = (const unsigned char *)key_bytes.data();
    plan.key_at = key_at.data();
  }
  plan.trim = job.trim;
  plan.typed = job.typed;
  plan.droplast = job.droplast;
  plan.short_below = job.typed && job.framing == plat::InMode::kRecord ? job.record_length : 0;
  plan.declared = qrn::OUTPUT_REC_SIZE;
  plan.occurs = job.typed && !qrn::OCCURS.nodes.empty() ? &qrn::OCCURS : nullptr;
  plan.shift = job.occurs_shift;
  plan.segments = job.typed && qrn::SEGMENT_AT >= 0;
  plan.grow = grow;
  return plan;
}

}  // namespace extract

namespace qrn {

Form OutputForm() {
  if (JSON) return Form::kJson;
  return CSV ? Form::kCsv : DELIMITED ? Form::kQuoted : Form::kPlain;
}

}  // namespace qrn
