#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#include "records/getline.h"
#include "screen/screen.h"
#include "screen/positions.h"
#include "platform/console.h"
#include "platform/process.h"
#include "quarnel/quarnel.h"
#include "extract/describe.h"
#include "extract/typed.h"
#include "job/job.h"
#include "run/faults.h"

namespace qrn {

namespace {

plat::FileId control_id;  // read and closed by now, but never a job's output
plat::FileId layout_id;   // likewise
bool to_stdout;           // the records go to standard output
bool output_taken;        // the output is opened: no longer as it was
TypedTally own_tally;     // a typed run's counts and fault on this thread
bool lines_in_block;      // records are lines, left in the input's block where they can be

unsigned char *FirstBuffer(size_t bytes, const char *what) {
  unsigned char *p = (unsigned char *)malloc(bytes);
  if (!p) FailNoMemory(what);
  return p;
}

// What new cannot get is reported like any buffer that cannot be had.
void NoMemory() {
  std::set_new_handler(nullptr);
  errno = ENOMEM;
  Fail(kStatusFailed, kCannotOpen, "Not enough memory\n");
}

[[noreturn]] void SameAsInput() { Fail(kStatusRefused, nullptr, "Input file and Output file can not have the same name.\n"); }
[[noreturn]] void SameAsControl() { Fail(kStatusRefused, nullptr, "Control file and Output file can not have the same name.\n"); }
[[noreturn]] void SameAsLayout() { Fail(kStatusRefused, nullptr, "Layout file and Output file can not have the same name.\n"); }

void StartUp() {
  ResetState();
  std::set_new_handler(NoMemory);
  plat::ConInit();
  plat::_setcursortype(plat::kCursorHidden);
  RegisterExits();
}

void PrintTitle() {
  plat::ConHold();  // until it is known where messages go
  if (QUIET) return;
  plat::ConPuts(kTitleBlock);
  plat::ConPuts("PLEASE WAIT........\n\n");
}

bool IsStdio(const std::string &name) { return name == "-"; }

plat::FileId NamedFile(const std::string &name) {
  return name.find('\0') == std::string::npos ? plat::NameId(name.c_str()) : plat::FileId();
}

// Records to standard output, by "-" or under any name of the file it is. A
// device (a terminal, /dev/null) has no offset to share: under its own name
// it is a named output like any.
bool RecordsToStdout(const std::string &name) {
  plat::FileId named = NamedFile(name);
  return IsStdio(name) || (!named.device && plat::SameFile(named, plat::FdId(1)));
}

// --output says before the control file is read that the records take
// standard output: what is said from now on, the title and any failure, is
// for standard error, held until the streams are checked against the job's
// files.
void DirectEarly() {
  const bool described = DESCRIBE != Description::kNone;
  if (!described && (!OUTPUT_OPTION || !RecordsToStdout(OUTPUT_OPTION))) return;
  if (StderrIsStdout())
    plat::ConShare();
  else
    plat::ConHoldForStderr();
}

// Once the output's name is known: records to standard output take it for
// themselves, and everything else goes to standard error.
void DirectMessages() {
  plat::FileId named = NamedFile(OUTPUT_FILE);
  to_stdout = RecordsToStdout(OUTPUT_FILE);
  if (to_stdout) {
    // Where standard error is that file too, it takes records alone.
    if (StderrIsStdout())
      plat::ConShare();
    else
      plat::ConToStderr();
    return;
  }
  plat::ConRelease();
  if (!named.device && plat::SameFile(named, plat::FdId(2)))
    Fail(kStatusRefused, nullptr, "Output file and standard error can not be the same file.\n");
}

// The control file: its names and, unless a layout file gives them, the
// fields.
ControlError ReadControlFile(const char *control, size_t *shown) {
  CONTROL_FILE = control;
  CONTROL_FILE_PTR = plat::InNew(plat::InMode::kText, 0);
  if (!CONTROL_FILE_PTR) FailNoMemory("CONTROL Rec");
  // A directory opens but cannot be read: it is refused as one that cannot
  // be opened, as the input is.
  if (!plat::InOpen(CONTROL_FILE_PTR, CONTROL_FILE.data(), CONTROL_FILE.size(), false) ||
      !records::InFirstRead(CONTROL_FILE_PTR))
    CannotOpen("CONTROL", CONTROL_FILE, errno == ENOENT ? job::ControlFileHint() : nullptr);
  control_id = plat::InId(CONTROL_FILE_PTR);
  INPUT_REC = FirstBuffer(INPUT_REC_SIZE + 1, "Input Rec");
  CONTROL_REC = FirstBuffer(CONTROL_REC_SIZE + 1, "CONTROL Rec");
  return ReadControl(shown);
}

// Names on the command line stand for the control file's for this run;
// every check that follows sees the names in force.
void NamesInForce() {
  if (INPUT_OPTION) INPUT_FILE = INPUT_OPTION;
  if (OUTPUT_OPTION) OUTPUT_FILE = OUTPUT_OPTION;
  // A description goes to standard output; the job's output is not touched.
  if (DESCRIBE != Description::kNone) OUTPUT_FILE = "-";
}

// The input as it will be opened.
plat::FileId InputId() {
  if (IsStdio(INPUT_FILE)) return plat::FdId(0);
  return plat::InNameId(INPUT_FILE.data(), INPUT_FILE.size(), true);
}

// control is nullptr when a layout file and the command line say it all.
void LoadJob(const char *control) {
  size_t shown = 0;
  ControlError e = ControlError::kNone;
  if (control) {
    e = ReadControlFile(control, &shown);
  } else {
    INPUT_REC = FirstBuffer(INPUT_REC_SIZE + 1, "Input Rec");
  }
  int err = errno;  // what a failed read left, for its report
  NamesInForce();
  CheckStandardStreams(InputId(), control_id);
  DirectMessages();
  errno = err;
  ReportControl(e, shown);
  if (control) {
    plat::InClose(CONTROL_FILE_PTR);
    CONTROL_FILE_PTR = nullptr;
    if (INFO_REC > 199) ControlTooLong();
  }
  layout_id = LoadLayout();
  OUTPUT_REC_SIZE = kRecordBase + TableRoom();
}

void CheckNames() {
  auto same = [](const std::string &a, const std::string &b) {
    return plat::SameIgnoringCase(a.data(), a.size(), b.data(), b.size());
  };
  if (to_stdout) return;  // "-" twice is a filter, not two equal names
  if (same(INPUT_FILE, OUTPUT_FILE)) SameAsInput();
  if (!CONTROL_FILE.empty() && same(CONTROL_FILE, OUTPUT_FILE)) SameAsControl();
  if (LAYOUT != Layout::kControl && same(LAYOUT_FILE, OUTPUT_FILE)) SameAsLayout();
}

// The same file under another name: another spelling, a link, a bind mount,
// standard input or output. A terminal or /dev/null may well be both.
void CheckOutputFile(plat::FileId out) {
  if (out.device) return;
  if (plat::SameFile(out, plat::InId(INPUT_FILE_PTR))) SameAsInput();
  if (plat::SameFile(out, control_id)) SameAsControl();
  if (plat::SameFile(out, layout_id)) SameAsLayout();
}

// While the input waits, the records so far go to whoever reads the output.
void FlushWhileWaiting() { plat::OutFlush(OUTPUT_FILE_PTR); }

// Standard input or output that the caller closed is no file to use.
[[noreturn]] void ClosedStream(const char *what, const std::string &name) {
  errno = EBADF;
  CannotOpen(what, name);
}

void OpenInput() {
  if (IsStdio(INPUT_FILE) && plat::ProcWasClosed(0)) ClosedStream("INPUT", INPUT_FILE);
  if (IsStdio(INPUT_FILE) && RANGE) job::RangeNeedsFile();
  if (IsStdio(INPUT_FILE)) {
    plat::InOpenStdin(INPUT_FILE_PTR);
  } else if (!plat::InOpen(INPUT_FILE_PTR, INPUT_FILE.data(), INPUT_FILE.size(), true)) {
    if (errno == ESPIPE) job::RangeNeedsFile();  // only a range asks to seek
    CannotOpen("INPUT", INPUT_FILE);
  }
  // Someone types the records: the cursor shows where.
  if (plat::InIsTerminal(INPUT_FILE_PTR)) plat::_setcursortype(plat::kCursorNormal);
  if (plat::InTailUnknown(INPUT_FILE_PTR))
    Fail(kStatusRefused, nullptr,
         " Failed to open INPUT FILE %.*s\n"
         "Option --skip-tail reads a file, not a pipe or a terminal: their end is not known\n",
         Len(INPUT_FILE), INPUT_FILE.data());
  if (!records::InFirstRead(INPUT_FILE_PTR)) CannotOpen("INPUT", INPUT_FILE);
  long long held = 0;
  if (!plat::InSkipsFit(INPUT_FILE_PTR, &held))
    FailRecord("INPUT FILE %.*s holds %lld bytes, fewer than --skip-head %llu and --skip-tail %llu pass over\n",
               Len(INPUT_FILE), INPUT_FILE.data(), held, SKIP_HEAD, SKIP_TAIL);
  CheckStandardStreams(plat::InId(INPUT_FILE_PTR), control_id);  // the name may have changed hands
}

void OpenOutput() {
  if (to_stdout && plat::ProcWasClosed(1)) ClosedStream("OUTPUT", OUTPUT_FILE);
  output_taken = true;
  if (to_stdout) {
    plat::OutOpenStdout(OUTPUT_FILE_PTR);
  } else {
    CheckOutputFile(NamedFile(OUTPUT_FILE));
    if (!plat::OutOpen(OUTPUT_FILE_PTR, OUTPUT_FILE.data(), OUTPUT_FILE.size())) CannotOpen("OUTPUT", OUTPUT_FILE);
  }
  CheckOutputFile(plat::OutId(OUTPUT_FILE_PTR));
  if (!plat::OutClaim(OUTPUT_FILE_PTR))
    CannotOpen("OUTPUT", OUTPUT_FILE, errno == EWOULDBLOCK ? "Another program holds a lock on it.\n" : nullptr);
  plat::OutLineEnd(OUTPUT_FILE_PTR, LF_ONLY);
  plat::InSetWaiting(INPUT_FILE_PTR, FlushWhileWaiting);
}

// Whether the progress screen is shown, in one step once the output is
// open: not in fast mode, not where no screen can be seen (a log gets the
// summary lines instead), not over records on a terminal, nor while they
// are typed on one.
void DecideScreen() {
  SHOW_STAT = !FAST_MODE && !QUIET && plat::ConSmart() && !plat::OutIsTerminal(OUTPUT_FILE_PTR) &&
              !plat::InIsTerminal(INPUT_FILE_PTR);
}

// Everything is allocated before the output is opened: want of memory
// leaves an existing output as it was.
void AllocateBuffers() {
  OUTPUT_REC_ROOM = FirstOutputRoom(OUTPUT_REC_SIZE);
  OUTPUT_REC = FirstBuffer(OUTPUT_REC_ROOM, "OUTPUT Rec");
  const job::Job job = job::Make();
  INPUT_FILE_PTR = plat::InNew(job.framing, job.record_length);
  if (!INPUT_FILE_PTR) FailNoMemory("Input Rec");
  lines_in_block = job.framing == plat::InMode::kText || job.framing == plat::InMode::kRaw;
  if (!records::InSetRules(INPUT_FILE_PTR, job.rules)) FailNoMemory("Input Rec");
  plat::InSetSkips(INPUT_FILE_PTR, job.skip_head, job.skip_tail);
  if (RANGE) plat::InSetRange(INPUT_FILE_PTR, RANGE_START, RANGE_END);
  OUTPUT_FILE_PTR = plat::OutNew();
  if (!OUTPUT_FILE_PTR) FailNoMemory("OUTPUT Rec");
}

// The next record into INPUT_REC; false at the end of the input.
[[gnu::noinline]] bool CopyRecord(size_t limit) {
  records::Got got;
  INPUT_REC = records::getline(INPUT_REC, &INPUT_REC_SIZE, INPUT_FILE_PTR, limit, &INPUT_REC_LEN, &got);
  INPUT_BYTES = INPUT_REC;
  if (got == records::Got::kLine) return true;
  if (got == records::Got::kEnd) return false;
  if (got == records::Got::kInterrupt) AnswerBreak();
  if (got == records::Got::kNoMemory) FailNoMemory("Input Rec");
  if (got == records::Got::kBadFrame) TellBadFrame();
  CannotRead("INPUT", INPUT_FILE);
}

// The next record at INPUT_BYTES, left in the input's block where it can
// be; false at the end of the input.
inline bool NextRecord(size_t limit) {
  if (lines_in_block && (INPUT_BYTES = records::InLineInBlock(INPUT_FILE_PTR, limit, &INPUT_REC_LEN))) return true;
  return CopyRecord(limit);
}

// One thread counts like a block: its tally is the one slot of its ring,
// added to the run's counts by the same AddTally.
void StartTally() {
  if (!Tallied()) return;
  own_tally = NewTally();
  block_tally = &own_tally;
}

void AddOwnTally() {
  if (block_tally == &own_tally) AddTally(own_tally);
}

void RecordLoop(size_t limit, bool first) {
  const RecordWriter write_record = ChooseWriter();
  if (!first) return;
  const int jobs = JobsFor();
  CheckBreak();
  ++NUMBER_OF_INPUT_REC;
  if (!WriteHeldRecord()) write_record();
  if (SHOW_STAT == 1) screen::ProgressUpdate();
  // The rest in blocks, from the record boundary the first left behind.
  if (jobs > 1) {
    AddOwnTally();
    if (BlockLoop(jobs, limit)) return;
  }
  while (NextRecord(limit)) {
    CheckBreak();
    ++NUMBER_OF_INPUT_REC;
    write_record();
    if (SHOW_STAT == 1) screen::ProgressUpdate();
  }
}

void Finish() {
  if (!plat::OutFlush(OUTPUT_FILE_PTR)) WriteFailed();
  CheckBreak();
  if (SHOW_STAT == 0) {
    if (!QUIET) screen::FastSummary();
  } else {
    screen::ProgressSync();
    plat::gotoxy(screen::kEndX, screen::kEndY);
  }
  AddOwnTally();
  screen::TypedSummary();
  plat::_setcursortype(plat::kCursorNormal);
}

// The layout's columns, once it is loaded: no file of the job is opened,
// and what standard output does not take fails the run.
[[noreturn]] void DescribeLayout() {
  const std::string &layout = LAYOUT != Layout::kControl ? LAYOUT_FILE : CONTROL_FILE;
  std::string text;
  extract::Refusal no;
  if (!extract::DescribeColumns(DESCRIBE, SQL_TABLE.empty() ? extract::FileTable(layout) : SQL_TABLE, &text, &no)) {
    if (no.field < 0) Fail(kStatusRefused, nullptr, "%.*s.\n", Len(no.why), no.why.data());
    const std::string &name = FIELD_NAME[no.field];
    Fail(kStatusRefused, nullptr, "--describe: the name of field %d %.*s: %.*s\n", no.field + 1, Len(no.why),
         no.why.data(), Len(name), name.data());
  }
  if (plat::ProcWasClosed(1)) ClosedStream("OUTPUT", OUTPUT_FILE);
  const plat::FileId out = plat::FdId(1);
  if (!out.device && plat::SameFile(out, layout_id)) SameAsLayout();
  OUTPUT_FILE_PTR = plat::OutNew();
  if (!OUTPUT_FILE_PTR) FailNoMemory("OUTPUT Rec");
  plat::OutOpenStdout(OUTPUT_FILE_PTR);
  output_taken = true;
  if (!plat::OutPut(OUTPUT_FILE_PTR, (const unsigned char *)text.data(), text.size())) WriteFailed();
  ExitRun(kStatusDone);
}

}  // namespace

void TellOutputKept() {
  if (output_taken) return;
  if (to_stdout) {
    plat::ConPuts("No record was written to standard output.\n");
    return;
  }
  const char *kept = NamedFile(OUTPUT_FILE).known ? "was left as it was" : "was not created";
  plat::ConPrintf("No record was written: OUTPUT FILE %.*s %s.\n", Len(OUTPUT_FILE), OUTPUT_FILE.data(), kept);
}

void CountRecords(unsigned long long n) { NUMBER_OF_INPUT_REC += n; }

void UncountRecord() { --NUMBER_OF_INPUT_REC; }

int RunQuarnel(int argc, char **argv) {
  plat::ProcStart();
  if (job::ConventionalSwitches(argc, argv)) return job::HelpWriteFailed() ? kStatusFailed : kStatusDone;
  StartUp();
  if (argc < 2) {
    job::ShowHelp();
    return kStatusDone;
  }
  const char *control = job::ScanOptions(argc, argv);
  PrintTitle();
  DirectEarly();
  LoadJob(control);
  if (DESCRIBE != Description::kNone) DescribeLayout();
  CheckNames();
  AllocateBuffers();
  OpenInput();
  // The first record is read and built before the output is taken: a line
  // or a record that cannot be held leaves an existing output as it was.
  // A typed run reads its fixed records whole, to tell a short one.
  const job::Job job = job::Make();
  const size_t limit = job.typed && job.record_length > FurthestByte() ? (size_t)job.record_length : FurthestByte();
  StartTally();
  bool first = NextRecord(limit);
  if (first) HoldFirstRecord();
  OpenOutput();
  DecideScreen();
  // Not a record, not counted; of the ranges of a file, the first has it.
  if (HEADER && RANGE_START == 0) WriteHeader();
  if (SHOW_STAT == 1) screen::DrawFrame(!IsStdio(INPUT_FILE));
  RecordLoop(limit, first);
  Finish();
  return kStatusDone;
}

}  // namespace qrn
