// The writers: a record's output built by extract/ and put in the output
// file, and what a build's fault comes to. The run's answers (no memory,
// an interrupt, a bad typed record) are given here, never in extract/.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "extract/build.h"
#include "extract/plan.h"
#include "extract/typed.h"
#include "run/faults.h"
#include "job/job.h"
#include "platform/console.h"
#include "quarnel/quarnel.h"
#include "records/getline.h"

namespace qrn {

namespace {

using extract::Built;
using extract::Fault;
using extract::Plan;

// Room for need bytes in OUTPUT_REC, growing by half at a time like the line
// buffer.
bool GrowOutputRec(size_t need, unsigned char **out, size_t *room_now) {
  size_t room = OUTPUT_REC_ROOM;
  while (room < need) room += room / 2 + 1;
  unsigned char *moved = (unsigned char *)realloc(OUTPUT_REC, room);
  if (!moved) return false;
  OUTPUT_REC = moved;
  OUTPUT_REC_ROOM = room;
  *out = moved;
  *room_now = room;
  return true;
}

// The plan the chosen writer builds by, made with the writer on the main
// thread; the block builders' is its own, made with them.
Plan plan;
Plan block_plan;

using GrownBuilder = Built (*)(const Plan &, const unsigned char *rec, size_t len);
GrownBuilder build_grown;

// Whether the record just built on one thread was found bad or short: that
// comes first, whatever else stopped its build.
bool FoundBad() { return block_tally && block_tally->failed; }

// A build's fault, on one thread: the run ends there as the fault says.
void Answer(Fault fault) {
  if (fault == Fault::kOtherSegment) return;  // left out, counted
  if (FoundBad()) {
    block_tally->at = plat::InRecordAt(INPUT_FILE_PTR);
    TellFault(*block_tally);
  }
  if (fault == Fault::kNoMemory) FailNoMemory("OUTPUT Rec");
  if (fault == Fault::kInterrupt) AnswerBreak();
}

template <class F, bool kTrim, bool kDecode, bool kTyped>
void WriteInPlace() {
  // A record that surely fits the output file's buffer is built in place
  // there: one copy of every byte less.
  unsigned char *out = plat::OutReserve(OUTPUT_FILE_PTR, (size_t)InPlaceRoom(plan.declared));
  if (!out) WriteFailed();
  Built b = extract::Build<F, true, kTrim, kDecode, kTyped>(plan, out, SIZE_MAX, INPUT_BYTES, INPUT_REC_LEN);
  if (b.fault != Fault::kNone) return Answer(b.fault);
  plat::OutEnd(OUTPUT_FILE_PTR, b.n);
}

template <class F, bool kTrim, bool kDecode, bool kTyped>
Built BuildGrown(const Plan &p, const unsigned char *rec, size_t len) {
  return extract::Build<F, false, kTrim, kDecode, kTyped>(p, OUTPUT_REC, OUTPUT_REC_ROOM, rec, len);
}

struct InPlaceWriter {
  template <class F, bool kTrim, bool kDecode, bool kTyped>
  static RecordWriter Make() {
    return WriteInPlace<F, kTrim, kDecode, kTyped>;
  }
};

struct GrownBuilders {
  template <class F, bool kTrim, bool kDecode, bool kTyped>
  static GrownBuilder Make() {
    return BuildGrown<F, kTrim, kDecode, kTyped>;
  }
};

// The record built ahead in OUTPUT_REC, its length; SIZE_MAX: none;
// kLeftOut: it was left out, of no segment asked for.
constexpr size_t kLeftOut = SIZE_MAX - 1;
size_t held = SIZE_MAX;

void WriteGrown() {
  size_t n = held;
  held = SIZE_MAX;
  if (n == SIZE_MAX) {
    Built b = build_grown(plan, INPUT_BYTES, INPUT_REC_LEN);
    if (b.fault != Fault::kNone) return Answer(b.fault);
    n = b.n;
  }
  if (n == kLeftOut) return;
  if (!plat::OutLine(OUTPUT_FILE_PTR, OUTPUT_REC, n)) WriteFailed();
}

// The records of a block into out, each built in place by the same Build
// as on one thread, until the block ends, out has no room for another, or
// a typed record is found bad (it and all after it left out).
template <class F, bool kTrim, bool kDecode, bool kTyped>
void BuildBlock(const Plan &p, plat::InFile *in, LineBuffer *line, plat::OutFile *out, BlockResult *r) {
  const size_t room = (size_t)InPlaceRoom(p.declared);
  TypedTally *const own = block_tally;  // the writer's own, on one thread
  block_tally = r->tally;  // a JSON run without types counts too
  for (;;) {
    r->resume = plat::InTell(in);
    r->resume_words = records::InWordsLeft(in);
    // The same test as OutReserve's: a block is never written from here.
    if (plat::OutLeft(out) < room + 2) {
      r->full = true;
      break;
    }
    size_t len;
    const unsigned char *rec = records::InLineInBlock(in, line->limit, &len);
    if (!rec) {
      records::Got got;
      line->rec = records::getline(line->rec, &line->size, in, line->limit, &len, &got);
      if (got != records::Got::kLine) {
        r->no_memory = got == records::Got::kNoMemory;
        break;
      }
      rec = line->rec;
    }
    Built b = extract::Build<F, true, kTrim, kDecode, kTyped>(p, plat::OutReserve(out, room), SIZE_MAX, rec, len);
    // Only a thread's room for its records' places can be wanting here.
    if (kTyped && b.fault == Fault::kNoMemory) {
      r->no_memory = true;
      break;
    }
    if (kTyped && b.fault == Fault::kBadRecord) {
      r->tally->at = plat::InRecordAt(in);  // in the block: the caller places it in the input
      break;
    }
    // A thread's first record counted in characters takes its rows then;
    // an interrupt in a record of megabytes leaves it out, for the writer
    // to answer.
    if (extract::kInChars<F> && b.fault != Fault::kNone) {
      r->no_memory = b.fault == Fault::kNoMemory;
      break;
    }
    if (b.fault != Fault::kOtherSegment) plat::OutEnd(out, b.n);
    ++r->count;
    r->end = plat::InTell(in);
  }
  block_tally = own;
}

template <class F, bool kTrim, bool kDecode, bool kTyped>
void BuildOne(const Plan &p, const unsigned char *rec, size_t len, plat::OutFile *out, BlockResult *r) {
  TypedTally *const own = block_tally;
  block_tally = r->tally;  // a JSON run without types counts too
  unsigned char *to = plat::OutReserve(out, (size_t)InPlaceRoom(p.declared));
  Built b = extract::Build<F, true, kTrim, kDecode, kTyped>(p, to, SIZE_MAX, rec, len);
  if ((extract::kInChars<F> && b.fault != Fault::kNone) || (kTyped && b.fault == Fault::kNoMemory)) {
    r->no_memory = b.fault == Fault::kNoMemory;
  } else if (!kTyped || b.fault != Fault::kBadRecord) {
    if (b.fault != Fault::kOtherSegment) plat::OutEnd(out, b.n);
    r->count = 1;
  }
  block_tally = own;
}

struct BlockBuildersFor {
  template <class F, bool kTrim, bool kDecode, bool kTyped>
  static BlockBuilders Make() {
    return {BuildBlock<F, kTrim, kDecode, kTyped>, BuildOne<F, kTrim, kDecode, kTyped>, &block_plan};
  }
};

void Put(const void *p, size_t n) {
  if (!plat::OutPut(OUTPUT_FILE_PTR, (const unsigned char *)p, n)) WriteFailed();
}

// A header name is cut as the terminal's locale tells its characters.
size_t WholeText(const char *s, size_t n, size_t most) { return plat::ConWholeText(s, n, most); }

// Builds in OUTPUT_REC by the plan in force; SIZE_MAX when it could not grow.
size_t BuildHere(const unsigned char *rec, size_t len) {
  Built b = build_grown(plan, rec, len);
  if (b.fault == Fault::kNoMemory && !FoundBad()) return SIZE_MAX;
  if (b.fault == Fault::kOtherSegment) return kLeftOut;
  if (b.fault != Fault::kNone) Answer(b.fault);
  return b.n;
}

}  // namespace

size_t BuildOutput(const unsigned char *rec, size_t len) {
  plan = extract::Compile(job::Make(), GrowOutputRec);
  build_grown = extract::Choose<GrownBuilders>(plan);
  return BuildHere(rec, len);
}

RecordWriter ChooseWriter() {
  plan = extract::Compile(job::Make(), GrowOutputRec);
  build_grown = extract::Choose<GrownBuilders>(plan);
  if (InPlaceRoom(plan.declared) > plat::kOutRoom) return WriteGrown;
  return extract::Choose<InPlaceWriter>(plan);
}

void WriteRecord() { ChooseWriter()(); }

BlockBuilders ChooseBlockBuilders() {
  block_plan = extract::Compile(job::Make(), GrowOutputRec);
  // A record that cannot be built in place cannot go into a block's output.
  if (InPlaceRoom(block_plan.declared) > plat::kOutRoom) return {nullptr, nullptr, nullptr};
  return extract::Choose<BlockBuildersFor>(block_plan);
}

void HoldFirstRecord() {
  // A record built in place needs only the output's buffer, held already;
  // a typed one may hold a bad value or be short, and one counted in
  // characters takes rows of its thread, which must be found while an
  // existing output is still untouched.
  if (ChooseWriter() != WriteGrown && !plan.typed && !plan.chars) return;
  // Built as the first record it is: a typed field's report names it so.
  CountRecords(1);
  held = BuildHere(INPUT_BYTES, INPUT_REC_LEN);
  UncountRecord();
  if (held == SIZE_MAX) FailNoMemory("OUTPUT Rec");
}

bool WriteHeldRecord() {
  if (held == SIZE_MAX) return false;
  WriteGrown();
  return true;
}

void WriteHeader() {
  extract::HeaderNames(extract::Compile(job::Make(), GrowOutputRec), {Put, WholeText});
  if (!plat::OutLine(OUTPUT_FILE_PTR, (const unsigned char *)"", 0)) WriteFailed();
}

}  // namespace qrn
