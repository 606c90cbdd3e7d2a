// QUARNEL: the process-wide state of a run, and the steps that share it.
#pragma once

#include <cstddef>
#include <string>

#include "platform/infile.h"
#include "platform/outfile.h"
#include "platform/calls.h"
#include "platform/status.h"
#include "quarnel/record.h"

namespace qrn {

using plat::kStatusDone;
using plat::kStatusFailed;
using plat::kStatusRefused;

// Options.
extern int DELIMITED;  // -d: each field in quotes, followed by a comma
extern int DROPLAST;   // -a clears it: keep the comma after the last field
extern int SHOW_STAT;  // -s clears it: no progress screen, a summary instead

// Switches beyond those: the output form and its line ends, and how the
// input is cut into records.
extern int CSV;     // --csv: RFC 4180 output
extern int HEADER;  // --header: a first line of the fields' names
extern int TRIM;    // --trim: blanks and tabs off both ends of every field
extern int LF_ONLY; // --lf: lines end with a line feed alone
extern int RAW;     // --raw: lines end at a line feed; CR and Ctrl-Z are bytes
extern unsigned long long RECORD_LENGTH;  // --record N: records of N bytes; 0: lines

// The estimates already shown: the first, due at 12.5 %, and the second,
// due at 65.5 % (its name notwithstanding).
extern int FRIST_FLAG, TEN_FLAG;

// Record buffers and their capacity counts; INPUT_REC_LEN is the stored
// length of the current record.
extern unsigned char *INPUT_REC, *CONTROL_REC, *OUTPUT_REC;
extern size_t INPUT_REC_SIZE, CONTROL_REC_SIZE;
extern size_t INPUT_REC_LEN;
// The output record's room as the field table declares it, and the room
// OUTPUT_REC has now (it grows as needed).
extern unsigned long long OUTPUT_REC_SIZE;
extern size_t OUTPUT_REC_ROOM;

extern std::string CONTROL_FILE, INPUT_FILE, OUTPUT_FILE;
extern plat::InFile *CONTROL_FILE_PTR, *INPUT_FILE_PTR;
extern plat::OutFile *OUTPUT_FILE_PTR;

extern unsigned long long NUMBER_OF_INPUT_REC;
extern long long INFO_REC;  // counted control lines

struct FieldEntry {
  long long START_OFFSET;  // first byte, from 0; -1 for a start of 0
  long long FIELD_LENGTH;
};
constexpr int kTableRows = 200;
extern FieldEntry TABLE[kTableRows];
extern std::string FIELD_NAME[kTableRows];  // as the control file names it; empty: none
extern int TABLE_REC;

extern const char kTitleBlock[];

// The run sequence (run.cpp); returns the status of a completed run.
int RunQuarnel(int argc, char **argv);
void ResetState();

// The command line (options.cpp). ScanOptions sets the switches and gives
// the control file's name, nullptr when none is named; a long option that
// is not known, a bad value and a second name are refused.
// ConventionalSwitches answers --help and --version, true when it did.
const char *ScanOptions(int argc, char **argv);
bool ConventionalSwitches(int argc, char **argv);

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
[[noreturn]] void FailNoMemory(const char *what);  // "Not enough memory to allocate <what>"
[[noreturn]] void WriteFailed();
// A file of the job (what: CONTROL, INPUT or OUTPUT) that cannot be opened
// refuses the job; one that cannot be read fails it.
[[noreturn]] void CannotOpen(const char *what, const std::string &name);
[[noreturn]] void CannotRead(const char *what, const std::string &name);
extern const char kCannotOpen[], kCannotRead[], kCannotWrite[];
inline int Len(const std::string &s) { return (int)s.size(); }

// Control file (control.cpp). ParseFieldLine gives kNone or the error of
// the line, and how much of the line the error line shows. ReadControl reads
// the whole file into the names and the table; on a bad field line it stops
// there, the line in CONTROL_REC and its number INFO_REC + 1. ReportControl
// reports a failure of ReadControl and ends the run.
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
};
// *name_at is where the field's name begins: the first byte of the third
// token, or len when there is none.
ControlError ParseFieldLine(const unsigned char *line, size_t len, FieldEntry *row, size_t *shown, size_t *name_at);
ControlError ReadControl(size_t *shown);
void ReportControl(ControlError e, size_t shown);
[[noreturn]] void ControlTooLong();  // more than 199 lines, or a line beyond reason
// The first byte of a record that no field can reach.
size_t FurthestByte();

// Extraction (extract.cpp). BuildOutput builds the record in OUTPUT_REC,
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

// Progress screen (progress.cpp).
// keys: standard input is the keyboard, which must then not echo.
void DrawFrame(bool keys);
void ProgressUpdate();
void ProgressSync();
void FastSummary();

// Help (help.cpp).
void ShowHelp();
void ShowControlHelp();
void WriteHelpText();

}  // namespace qrn
