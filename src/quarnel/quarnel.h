// QUARNEL: the process-wide state of a run, and the steps that share it.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "decode/codepage.h"
#include "platform/infile.h"
#include "platform/outfile.h"
#include "platform/calls.h"
#include "platform/status.h"
#include "decode/numbers.h"
#include "layout/copybook.h"
#include "extract/room.h"
#include "job/command.h"

namespace extract {
struct Plan;
}

namespace qrn {

using plat::kStatusDone;
using plat::kStatusFailed;
using plat::kStatusRefused;

// The process-wide state of a run. Each variable says who sets it and who
// reads it; ResetState (globals.cpp) gives every one its start value.

// Options: set by ScanOptions (options.cpp) and read only after it.
extern int DELIMITED;  // -d: each field in quotes, followed by a comma; read by extract
extern int DROPLAST;   // -a clears it: keep the comma after the last field; read by extract
extern int FAST_MODE;  // -s: no progress screen, a summary instead; read by DecideScreen
// The progress screen is shown: decided once, by DecideScreen (run.cpp)
// when the output is open, from FAST_MODE, the console and the output;
// read by the record loop and the finish (run.cpp).
extern int SHOW_STAT;

// Switches beyond those, set by ScanOptions: the output form and its line
// ends, and how the input is cut into records.
extern int CSV;      // --csv: RFC 4180 output; read by extract
extern int JSON;     // --json: JSON Lines, an object a record; read by extract
extern int HEADER;   // --header: a first line of the fields' names; read by control, run
extern int TRIM;     // --trim: U+0020 and below off both ends of every field; read by extract
extern int LF_ONLY;  // --lf: lines end with a line feed alone; read by run
extern int RAW;      // --raw (and --record): CR and Ctrl-Z are bytes; read by job::Make
extern unsigned long long RECORD_LENGTH;  // --record N as given, 0: none; job::Make has the framing
// --range START-END, set by ScanOptions: only the records that begin at a
// byte offset in [RANGE_START, RANGE_END) of the input (RANGE_END is
// kRangeToEnd for START-); read by run.
extern int RANGE;
extern unsigned long long RANGE_START, RANGE_END;
constexpr unsigned long long kRangeToEnd = ~0ULL;
// --code-page N: text fields decoded from that page to UTF-8 once cut;
// nullptr: bytes stay bytes. Set by ScanOptions, read by control and extract.
extern const decode::CodePage *CODE_PAGE;
// --jobs N: threads that extract; 0: as many as the input's size calls for.
// Set by ScanOptions, read by blocks.
extern int JOBS;
// --chars: starts and lengths count UTF-8 characters, not bytes. Set by
// ScanOptions, read by job::Make, FurthestByte and TableRoom.
extern int CHARS;

// --quiet, set by ScanOptions: no title, screen, summary or closing lines
// on success; read by run (DecideScreen too) and exits.
extern int QUIET;
// --input NAME and --output NAME, set by ScanOptions: the names that stand
// for the control file's first two lines (nullptr: not given); read by run.
extern const char *INPUT_OPTION, *OUTPUT_OPTION;
// --describe sql|json, set by ScanOptions: the layout's columns go to
// standard output, and no file of the job is opened; SQL_TABLE is --table's
// name, empty for the layout file's own. Read by run.
enum class Description { kNone, kSql, kJson };
extern Description DESCRIBE;
extern std::string SQL_TABLE;
// --null TEXT, set by ScanOptions: in CSV an empty or bad number is
// written as NULL_TEXT, and any other cell that reads as it is quoted
// (NULL_GIVEN: it was given). Read by extract and the description.
extern int NULL_GIVEN;
extern std::string NULL_TEXT;
// --names sql: every field's name written as an SQL identifier; --fields
// LIST: the fields chosen by name, in that order (nullptr: the layout's
// table). Set by ScanOptions, read by layout (LoadLayout).
extern int SQL_NAMES;
extern const char *FIELDS;

// Where the field table comes from: the control file's field lines, or a
// layout file named by a switch; the control file then may hold no field
// lines, and the table may hold up to kTableRows fields. Set by ScanOptions
// with the layout file's name; read by run, control and layout.
enum class Layout { kControl, kSchema, kCopybook };
extern Layout LAYOUT;
extern std::string LAYOUT_FILE;

// The estimates already shown: the first, due at 12.5 %, and the second,
// due at 65.5 % (its name notwithstanding). Set and read by progress.
extern int FRIST_FLAG, TEN_FLAG;

// Record buffers and their capacity counts, allocated by run (LoadJob and
// AllocateBuffers) and freed by ExitRun. CONTROL_REC is filled by
// ReadControl and shown by ReportControl; INPUT_REC and INPUT_REC_LEN, the
// stored length of the current record, are filled by the record loop
// (run) and read by extract, which builds OUTPUT_REC. INPUT_BYTES is where
// the current record's bytes are: in the input's block when the line lies
// whole there, else INPUT_REC.
extern unsigned char *INPUT_REC, *CONTROL_REC, *OUTPUT_REC;
extern const unsigned char *INPUT_BYTES;
extern size_t INPUT_REC_SIZE, CONTROL_REC_SIZE;
extern size_t INPUT_REC_LEN;
// The output record's room as the field table declares it (set by run
// after loading, read by run and extract), and the room OUTPUT_REC has now
// (set by run, grown by extract).
extern unsigned long long OUTPUT_REC_SIZE;
extern size_t OUTPUT_REC_ROOM;

// The names: CONTROL_FILE set by run from the command line, the other two
// by ReadControl; read by run for the checks and the opens, and by the
// failure messages. The files are opened and closed by run; the control
// file is read by control, the input by the record loop and the progress
// screen (its length and position), the output written by extract and
// closed by ExitRun.
extern std::string CONTROL_FILE, INPUT_FILE, OUTPUT_FILE;
extern plat::InFile *CONTROL_FILE_PTR, *INPUT_FILE_PTR;
extern plat::OutFile *OUTPUT_FILE_PTR;

// Counted by run.cpp (the record loop, CountRecords); read by progress
// and the fault messages.
extern unsigned long long NUMBER_OF_INPUT_REC;
// Counted control lines: set by ReadControl; read by run (the line limit)
// and by ReportControl (the number of the bad line).
extern long long INFO_REC;

struct FieldEntry {
  long long START_OFFSET;  // first byte, from 0; -1 for a start of 0
  long long FIELD_LENGTH;
};
// The field table and the fields' names: written only by layout::Install,
// from ReadControl (at most 200 rows from a control file's field lines) or
// LoadLayout (a layout file may fill them all), read-only afterwards; read by extract (and
// FurthestByte).
constexpr int kControlRows = 200;
constexpr int kTableRows = 10000;
extern FieldEntry TABLE[kTableRows];
// As the layout names it, unique (--names sql: an SQL identifier); empty: none.
extern std::string FIELD_NAME[kTableRows];
// The field's name for a key and a summary: its FIELD_NAME, field_N without one.
std::string FieldKey(int field);
extern int TABLE_REC;

// Mainframe files, set by ScanOptions: records behind descriptor words
// (read by run) and what bad numbers give (read by typed); --copybook is
// a layout file.
extern int RDW;                    // --rdw: records behind record descriptor words
extern int BDW;                    // --bdw: and those in blocks behind block descriptor words
// How the words are written, set by ScanOptions, read by job::Make:
// --rdw-endian little (the length low byte first, after two zero bytes),
// and what --rdw-adjust and --bdw-adjust add to each length read.
extern int RDW_LITTLE;
extern long long RDW_ADJUST, BDW_ADJUST;
// --length-field NAME (empty: none), set by ScanOptions; the field found
// by job::UseLengthField once the copybook is loaded: its bytes and what
// it holds. Read by job::Make.
extern std::string LENGTH_FIELD;
extern long long LENGTH_AT, LENGTH_BYTES;
extern decode::NumFormat LENGTH_NUM;
// --skip-head N and --skip-tail N: bytes at the start and the end of the
// input that are no records. Set by ScanOptions, read by run and range.
extern unsigned long long SKIP_HEAD, SKIP_TAIL;
// --copybook-format: where a copybook line's text stands; read by layout.
extern CopyFormat COPYBOOK_FORMAT;
enum class BadData { kStop, kEmpty, kHex };
extern BadData BAD_DATA;  // --bad-data: what a number field that holds none gives; read by typed
extern int KEEP_ZEROS;    // --keep-zeros: zoned numbers keep their leading zeros; read by layout
enum class FloatFormat { kIbm, kIeee };
extern FloatFormat FLOAT_FORMAT;  // --float: what COMP-1 and COMP-2 hold; read by layout
// --occurs: where the items of a table that a count in the record counts
// stand: each in its place (kMax), or those after the count's last
// taking no bytes (kShift); read by job::Make. OCCURS: those tables, from
// the copybook (layout::Install and InstallOccurs); read by extract.
enum class OccursMode { kMax, kShift };
extern OccursMode OCCURS_MODE;
extern Occurs OCCURS;
// --segment-field NAME (empty: none) and each --segment VALUE[=GROUP] as
// given, set by ScanOptions. SEGMENT_AT: that field's row in TABLE, and
// SEGMENT_ROWS for each value the rows its records fill, set by LoadLayout;
// read by extract. OTHER_SEGMENTS: the records of no value given, left
// out: counted by extract, told by TypedSummary.
enum class Presence : unsigned char;
struct SegmentRows {
  std::string value;
  std::vector<Presence> presence;  // a row a field of TABLE
};
extern std::string SEGMENT_FIELD;
extern std::vector<std::string> SEGMENTS;
extern int SEGMENT_AT;  // -1: records are not told apart
extern std::vector<SegmentRows> SEGMENT_ROWS;
extern unsigned long long OTHER_SEGMENTS;
// Beside each row of TABLE, what the field holds: filled from a copybook
// by LoadLayout, all text otherwise; read by extract. TYPED: the table
// came from a copybook, COPYBOOK_LENGTH its record's bytes.
struct FieldType {
  bool number;
  decode::NumFormat num;
};
extern FieldType FIELD_TYPE[kTableRows];
extern int TYPED;
extern long long COPYBOOK_LENGTH;
// Number fields found empty (blanks, zeros, missing from a short record) or
// bad, counted by extract, told by TypedSummary.
extern unsigned long long EMPTY_COUNT[kTableRows], BAD_COUNT[kTableRows];
// Text values of the JSON form that held bytes not UTF-8, each written with
// U+FFFD for them: counted and told as those.
extern unsigned long long REPLACED_COUNT[kTableRows];

extern const char kTitleBlock[];

// The run sequence (run.cpp); returns the status of a completed run.
int RunQuarnel(int argc, char **argv);
// Before the output is taken, the line that says it is as it was; nothing
// once it is.
void TellOutputKept();
void ResetState();
// NUMBER_OF_INPUT_REC is written by run.cpp alone: the records of a block
// are counted when it is written, and one record can be counted while its
// output is built and then taken back.
void CountRecords(unsigned long long n);
void UncountRecord();

// Layout files (run/load.cpp): the field table from the layout file in
// force, after the control file's names, or the control file's; the
// fields --fields chooses, named uniquely as --names says. The file's
// identity, which no output may share. A file that cannot be read or is
// refused ends the run, and so does a name that chooses no field.
plat::FileId LoadLayout();

// Exits (exits.cpp). c_break is the answer to an interrupt: the signal only
// sets a flag, and CheckBreak runs c_break at the program's next step.
void Good_bye();
void RegisterExits();  // Good_bye, and the answer to an interrupt during it
[[noreturn]] void c_break(int sig);
void AnswerBreak();
inline void CheckBreak() {
  if (plat::ProcInterrupted()) AnswerBreak();
}
[[noreturn]] void ExitRun(int status);
// A failure: the message on standard output (string arguments are outside
// text: pass names as %.*s), then, when syserr is given, the system-error
// line with it as prefix, then the exit with status. A call that an
// interrupt cut short is the interrupt's, and ends as one.
[[noreturn]] void Fail(int status, const char *syserr, const char *fmt, ...) __attribute__((format(printf, 3, 4)));
// The same without the exit, for a failure that has more to say.
void Tell(const char *syserr, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
[[noreturn]] void FailNoMemory(const char *what);  // "Not enough memory to allocate <what>"
// Records that are not what the copybook or the descriptor words say: the
// message, what became of the output when none was written, status 1.
[[noreturn]] void FailRecord(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void WriteFailed();
// A file of the job (what: CONTROL, INPUT or OUTPUT) that cannot be opened
// refuses the job, after the system's line telling what more is known;
// one that cannot be read fails it.
[[noreturn]] void CannotOpen(const char *what, const std::string &name, const char *after = nullptr);
[[noreturn]] void CannotRead(const char *what, const std::string &name);
extern const char kCannotOpen[], kCannotRead[], kCannotWrite[];
inline int Len(const std::string &s) { return (int)s.size(); }

// Control file (control.cpp). ParseFieldLine gives kNone or the error of
// the line, and how much of the line the error line shows. ReadControl reads
// the whole file into the names and the table; on a bad field line it stops
// there, the line in CONTROL_REC and its number INFO_REC + 1. ReportControl
// (run/load.cpp) reports a failure of ReadControl and ends the run.
enum class ControlError {
  kNone,
  kStartNotNumber,
  kSizeNotNumber,
  kStartTooBig,
  kSizeTooBig,
  kNoMemory,
  kReadFailed,
  kInterrupted,
  kLineTooLong,
  kFieldsFromLayout,  // a field line where a layout file gives the fields
};
// *name_at is where the field's name begins: the first byte of the third
// token, or len when there is none.
ControlError ParseFieldLine(const unsigned char *line, size_t len, FieldEntry *row, size_t *shown, size_t *name_at);
ControlError ReadControl(size_t *shown);
void ReportControl(ControlError e, size_t shown);
[[noreturn]] void ControlTooLong();  // more than 199 lines, or a line beyond reason
// The first byte of a record that no field can reach: with --chars, as
// far as the furthest field's characters can take.
size_t FurthestByte();
// The output room the field table declares, its record's end apart: the
// fields in the form and code page in force (table.cpp).
unsigned long long TableRoom();

// Extraction (extract/, written by run/write.cpp). BuildOutput builds the record in OUTPUT_REC,
// growing it as the fields need, and returns its length, or SIZE_MAX when
// the buffer could not grow. WriteRecord writes the current record's output
// record; ChooseWriter gives the writer for the options and the table in
// force, so that a run's loop asks once.
Form OutputForm();
size_t BuildOutput(const unsigned char *rec, size_t len);
using RecordWriter = void (*)();
RecordWriter ChooseWriter();
void WriteRecord();
void WriteHeader();
// The first record built in OUTPUT_REC before the output is emptied, so
// that want of memory for it leaves an existing output as it was; the
// record loop's first write takes it. The header needs no memory beyond
// the output's buffer.
void HoldFirstRecord();
// Writes the record HoldFirstRecord built, if it built one.
bool WriteHeldRecord();

// Blocks of records for the threads of blocks.cpp, built by the same Build
// as one record on one thread. A worker's line buffer, and what a block
// gave: records built, the position behind the last (from the block's
// start), and where it stopped when out had no room for the next record.
struct LineBuffer {
  unsigned char *rec;
  size_t size;
  size_t limit;  // FurthestByte
};
struct TypedTally;
struct BlockResult {
  unsigned long long count;
  long long end, resume;
  long long resume_words;  // of blocked words, the block's bytes left at resume
  bool full, no_memory;
  bool ctrl_z;         // the input ends in the block
  TypedTally *tally;   // a typed run's counts and fault; nullptr otherwise
};
struct BlockBuilders {
  void (*block)(const extract::Plan &plan, plat::InFile *in, LineBuffer *line, plat::OutFile *out, BlockResult *r);
  void (*one)(const extract::Plan &plan, const unsigned char *rec, size_t len, plat::OutFile *out, BlockResult *r);
  const extract::Plan *plan;  // what both build by
};
// Both nullptr when the records are too large for a block's output.
BlockBuilders ChooseBlockBuilders();

// Several threads (blocks.cpp): how many this run takes, and the record
// loop on them after the first record; false when the threads or their
// buffers could not be had, and the run goes on on one thread.
int JobsFor();
bool BlockLoop(int jobs, size_t limit);

// Standard streams (streams.cpp). A standard output or error that is the
// input or the control file refuses the run before anything is written to
// it; StderrIsStdout tells when both are one file or pipe.
void CheckStandardStreams(plat::FileId input, plat::FileId control);
bool StderrIsStdout();

}  // namespace qrn
