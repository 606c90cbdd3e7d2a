#include "extract/plan.h"

#include "decode/codepage.h"
#include "extract/chars.h"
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

}  // namespace

Plan Compile(const job::Job &job, Grow grow) {
  MakePageSpecial(job.code_page);
  Plan plan{};
  plan.rows = qrn::TABLE_REC;
  plan.table = qrn::TABLE;
  plan.types = qrn::FIELD_TYPE;
  plan.names = qrn::FIELD_NAME;
  plan.page = {job.code_page, job.code_page ? page_narrow : nullptr, job.code_page ? &page_special : &kSpecial};
  plan.chars = job.chars ? MakeCharMap(qrn::TABLE, qrn::TABLE_REC) : nullptr;
  plan.form = job.form;
  plan.trim = job.trim;
  plan.typed = job.typed;
  plan.droplast = job.droplast;
  plan.short_below = job.typed && job.framing == plat::InMode::kRecord ? job.record_length : 0;
  plan.declared = qrn::OUTPUT_REC_SIZE;
  plan.grow = grow;
  return plan;
}

}  // namespace extract

namespace qrn {

Form OutputForm() { return CSV ? Form::kCsv : DELIMITED ? Form::kQuoted : Form::kPlain; }

}  // namespace qrn
