// QUARNEL: the run sequence and the process-wide state it works on.
#pragma once

#include <cstddef>
#include <string>

#include "platform/console.h"
#include "platform/infile.h"
#include "platform/outfile.h"

// Options.
extern int DELIMITED;   // -d: each field in quotes, followed by a comma
extern int DROPLAST;    // -a clears it: keep the comma after the last field
extern int SHOW_STAT;   // -s clears it: no progress screen, a summary instead

// Estimates already shown.
extern int FRIST_FLAG, TEN_FLAG;

// Record buffers and their capacity counts; INPUT_REC_LEN is the stored
// length of the current record.
extern unsigned char *INPUT_REC, *CONTROL_REC, *OUTPUT_REC;
extern size_t INPUT_REC_SIZE, CONTROL_REC_SIZE;
extern size_t INPUT_REC_LEN;
// The output record's room as the field table declares it, and as it is
// allocated: a declared length far beyond the data costs no memory.
extern unsigned long long OUTPUT_REC_SIZE;
extern size_t OUTPUT_REC_ROOM;

extern std::string CONTROL_FILE, INPUT_FILE, OUTPUT_FILE;
extern InFile *CONTROL_FILE_PTR, *INPUT_FILE_PTR;
extern OutFile *OUTPUT_FILE_PTR;

extern unsigned long long NUMBER_OF_INPUT_REC;
extern long long INFO_REC;  // counted control lines

struct FieldEntry {
  long long START_OFFSET;  // first byte, from 0; -1 for a start of 0
  long long FIELD_LENGTH;
};
const int TABLE_ROWS = 200;
extern FieldEntry TABLE[TABLE_ROWS];
extern int TABLE_REC;

extern text_info Old;

// Progress screen.
extern long long FILE_SIZE, CURR_SPOT;
extern float HOLD_SPOT;
extern long Min, Sec;

extern const char TITLE_BLOCK[];

// The run sequence; returns the status of a completed run.
int RunQuarnel(int argc, char **argv);
void ResetState();

// Exits (exits.cpp).
void Good_bye();
[[noreturn]] void c_break(int sig);
void CheckBreak();
[[noreturn]] void ExitRun(int status);
// A failure: the message, the name and a line end on standard output, the
// system-error line with prefix (if any) on standard error, then the exit.
[[noreturn]] void Fail(const char *msg, const std::string *name, const char *prefix, int status);
[[noreturn]] void WriteFailed();
[[noreturn]] void ReadFailed(const char *what, const std::string &name);

// Control file (control.cpp). ParseFieldLine gives FIELD_OK or one of the
// four field errors, and how much of the line the error line shows.
// ReadControl reads the whole file into the names and the table; on a bad
// field line it stops there, the line in CONTROL_REC and its number
// INFO_REC + 1. LoadControl reports what ReadControl found and ends the run
// when it must.
enum FieldError {
  FIELD_OK,
  START_NOT_NUMBER,
  SIZE_NOT_NUMBER,
  START_TOO_BIG,
  SIZE_TOO_BIG,
  CONTROL_NO_MEMORY,
  CONTROL_READ_FAILED,
};
FieldError ParseFieldLine(const unsigned char *line, size_t len, FieldEntry *row, size_t *shown);
FieldError ReadControl(size_t *shown);
void LoadControl();

// Extraction (extract.cpp). BuildOutput returns the length of the record in
// OUTPUT_REC, or SIZE_MAX when the buffer could not grow.
size_t BuildOutput(const unsigned char *rec, size_t len);
void WriteRecord();

// Progress screen (progress.cpp).
void DrawFrame();
void ProgressUpdate();
void ProgressSync();
void FastSummary();

// Help (help.cpp).
void ShowHelp();
void ShowControlHelp();
void WriteHelpText();
