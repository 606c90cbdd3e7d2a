// Input files as a source of bytes, read in large blocks: opened, waited
// for, read and closed here; records/records.h reads their records by the
// mode's rules: lines of text (every carriage return dropped, a Ctrl-Z byte
// ends the input), raw lines (a line feed ends a line, every other byte is
// a byte), records of a fixed length (every byte is a byte), or variable
// records behind record descriptor words, grouped in blocks behind block
// descriptor words or not. The position counts the bytes as stored.
#pragma once

#include <cstddef>

#include "platform/calls.h"

namespace plat {

struct InFile;

enum class InMode {
  kText,
  kRaw,
  kRecord,
  kRdw,         // each record behind a 4-byte word: its length, big-endian and
                // counting the word, then two zero bytes
  kRdwBlocked,  // those records in blocks, each behind a word of the same form
  kLengthField,  // each record as long as a number field near its start says
};

// A file to read and its block, allocated before anything is opened, so
// that want of memory is told apart from a file that cannot be opened;
// nullptr when memory is short. record_length is for kRecord.
InFile *InNew(InMode mode, unsigned long long record_length);
void InClose(InFile *f);  // and frees it

// Opens the name for reading. A name holding a NUL cannot be opened
// (EINVAL). With foldcase, a name that does not exist as written falls back
// to the one entry of its directory that matches it ignoring the case of a
// to z. An open that waits (a FIFO without a writer) goes on after a stop or
// a resize and ends at an interrupt (EINTR). false and errno on failure.
bool InOpen(InFile *f, const char *name, size_t len, bool foldcase);
// The file that InOpen would open, if any, without opening it.
FileId InNameId(const char *name, size_t len, bool foldcase);
// Before InOpen: only the records that begin at a byte offset in [start,
// end) are read, whole; end may be past the end of the file. A line begins
// after a line feed (a carriage return is no line end even in text mode),
// a record at a multiple of its length. The file must be one that can be
// read from any byte: InOpen then opens a FIFO, a terminal or another
// device without waiting and fails with ESPIPE. A Ctrl-Z before start is
// not looked for.
void InSetRange(InFile *f, unsigned long long start, unsigned long long end);
// Before InOpen: the first head bytes (from where the reading begins) and
// the last tail bytes of the input are no records; positions stay those of
// the file. The tail is known only of a regular file: InTailUnknown tells,
// once open, that it is asked of another. InSkipsFit: the input holds
// both, *held telling its bytes when it does not (after the first read).
void InSetSkips(InFile *f, unsigned long long head, unsigned long long tail);
bool InTailUnknown(const InFile *f);
bool InSkipsFit(const InFile *f, long long *held);
// Standard input as the file.
void InOpenStdin(InFile *f);

// How a read ended; records::InReadLine tells what each means.
enum class InStatus { kLine, kCut, kFull, kEnd, kError, kInterrupt, kBadFrame };

long long InTell(const InFile *f);    // bytes taken so far
// Where the record last read began, as a position like InTell's: a line
// where it begins (empty lines before it are none of it), a record behind
// a descriptor word at its word.
long long InRecordAt(const InFile *f);
// The byte offset in the file of a position (of InTell, InRecordAt or a
// piece): a range's, and standard input's, positions count from where
// the reading began.
long long InFileOffset(const InFile *f, long long pos);
long long InLength(const InFile *f);  // bytes there are to take; 0 when unknown
FileId InId(const InFile *f);
// A terminal as the input is read as any filter reads it: its echo, line
// editing and end of input (Ctrl-D) stay as they are.
bool InIsTerminal(const InFile *f);

// Names equal when the letters a to z match A to Z; every other byte must
// be the same.
bool SameIgnoringCase(const char *a, size_t alen, const char *b, size_t blen);

// Called before each read of the file. For a pipe or a device that has no
// data yet, it is called again after the milliseconds it returns (-1: only
// when data comes) and after any signal. The progress screen hangs on this.
void InSetIdle(InFile *f, int (*idle)(void));
// Called when a pipe or a device has to be waited for: what is held for a
// reader downstream can go out meanwhile.
void InSetWaiting(InFile *f, void (*waiting)(void));

// A regular file, whose bytes are all there to read.
bool InIsRegular(const InFile *f);
// A pipe or a device that delivers faster than one thread takes it.
bool InStreams(const InFile *f);
// Besides an interrupt, what ends a wait for the input.
void InSetHalt(InFile *f, bool (*halt)(void));


}  // namespace plat
