// The job as the user typed it: the command line, the range and the help.
#pragma once

#include <string>

namespace job {

// The command line (options.cpp). ScanOptions sets the switches and gives
// the control file's name, nullptr when a layout file, --input and --output
// stand for it; a long option that is not known, a bad value, a second name
// and a job that names no control file are refused.
// ConventionalSwitches answers --help and --version, true when it did.
// LayoutSwitch names the switch of the layout file in force.
// ControlFileHint is the line to add when the control file is missing,
// or nullptr.
const char *ScanOptions(int argc, char **argv);
bool ConventionalSwitches(int argc, char **argv);
const char *LayoutSwitch();
const char *ControlFileHint();

// The range (range.cpp): ParseRange reads START-END or START-; TakeRange
// sets the range, false when the words are none; RangeNeedsFile refuses an
// input that cannot be read from any byte.
bool ParseRange(const char *s, unsigned long long *start, unsigned long long *end);
bool TakeRange(const char *s);
[[noreturn]] void RangeNeedsFile();
// Where a record stands, for a message: "1501 at byte 57000", the nth of
// this run at the input's position at. A range's fixed records are
// numbered from the start of the file; its lines cannot be without reading
// from there: "96 of the range at byte 57000".
std::string RecordPlace(unsigned long long n, long long at);

// Help (help.cpp).
void ShowHelp();
void ShowControlHelp();
void WriteHelpText();
// Whether help written to standard output was lost (a full disk, a closed
// descriptor); if so, the system's reason is told on standard error.
bool HelpWriteFailed();

}  // namespace job
