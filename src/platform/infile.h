// Input files, read in large blocks, in one of three ways: lines of text
// (every carriage return dropped, a Ctrl-Z byte ends the input), raw lines
// (a line feed ends a line, every other byte is a byte) or records of a fixed
// length (every byte is a byte), or variable records behind record
// descriptor words, grouped in blocks behind block descriptor words or
// not. The position counts the bytes as stored.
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
// Standard input as the file.
void InOpenStdin(InFile *f);
// The first read: a file that opens but cannot be read (a directory) fails
// here, errno telling why; EINTR when an interrupt came while it waited.
bool InFirstRead(InFile *f);

enum class InStatus { kLine, kCut, kFull, kEnd, kError, kInterrupt, kBadFrame };

// Copies the next bytes of the current line or record into dst, at most
// room of them, and tells how it stopped:
//   kLine       the line ended (at its line end, or at the end of the input),
//               and all of it is stored; an empty line gives 0;
//   kCut        the line ended, and with cut the bytes past room were read past;
//   kFull       room bytes are stored and the line may go on (cut not given);
//   kEnd        the input ended before any byte of a line;
//   kError      a read failed (errno); kInterrupt an interrupt came;
//   kBadFrame   a descriptor word that cannot be (InFrameFault tells how).
size_t InReadLine(InFile *f, unsigned char *dst, size_t room, bool cut, InStatus *status);

// What is wrong with the descriptor word at *at (its byte offset in the
// file), after kBadFrame: "record descriptor word ..." or "block ...".
const char *InFrameFault(const InFile *f, long long *at);
// Whether an empty record is a record: for descriptor words it is, while
// empty lines are none.
bool InEmptyIsRecord(const InFile *f);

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

// Blocks of whole records, for extraction on several threads: lines, raw
// lines and fixed records, of a whole file or a range, can be cut so.
bool InCanCut(const InFile *f);
// The file's buffer becomes size bytes; false when memory is short (nothing
// is lost then).
bool InUseBlocks(InFile *f, size_t size);
// Swaps *block (of the size given to InUseBlocks) for a block holding the
// next whole records of the input as they are stored, and returns their
// bytes; *at is the position of the first. The file keeps the bytes of a
// record begun and not ended. Status:
// A Ctrl-Z is not looked for here (InOver does) unless no record ends in
// the block.
//   kLine       whole records (a pipe that would wait gives what it has);
//   kEnd        the input's last records, the last line without its end too;
//   kFull       no record ends within a block: nothing is taken, and
//               InReadLine reads that record as on one thread;
//   kError      a read failed (errno): the records before it, none after;
//   kInterrupt  an interrupt or the stop came: nothing is taken.
// room: the bytes to read at most (up to the size).
size_t InTakeBlock(InFile *f, unsigned char **block, size_t room, long long *at, InStatus *status);
// A pipe or a device that delivers faster than one thread takes it.
bool InStreams(const InFile *f);
// A file over bytes in memory, read as the input of its mode would be, its
// end the end of the input: the records of a block, read by the rules of
// the file the block came from. InOver tells whether a Ctrl-Z in the block
// ends the input there (text only); its records end before it.
InFile *InNewOver(InMode mode, unsigned long long record_length);
bool InOver(InFile *f, const unsigned char *p, size_t n);
// Besides an interrupt, what ends a wait for the input.
void InSetHalt(InFile *f, bool (*halt)(void));

// A regular file is read by position, by several threads at once: from
// the record boundary where InSplit finds the file, the rest is cut into
// pieces at any positions, and a piece holds the records that begin in it
// (by the rule of a range), whole. false: the file cannot be read so (not
// a regular file or mode, ended already, records longer than room / 2).
bool InSplit(InFile *f, size_t room);
struct InPiece {
  size_t first = 0, len = 0;  // the records, as stored: buf[first, first + len)
  long long at = 0;           // the position of buf[first]
  long long tail = -1;        // kFull: where the record begins that goes on
  InStatus status = InStatus::kLine;
  int err = 0;  // kError
};
// The records that begin in [from, to) (from at least where InSplit found
// the file, room at least 2 (to - from) + 1), read into buf. Status:
//   kLine   the records, or none when none begins there;
//   kEnd    the same, and the input ends with them: the end of the file,
//           of a range, or a Ctrl-Z (before the piece's records, or in the
//           last of them, whose bytes then hold it: InOver cuts there);
//   kFull   the last record goes on past room: the records before it, and
//           where it begins (InSeek, then InReadLine, read it: an empty
//           line is none; no record begins in the pieces it covers);
//   kError  a read failed: the records whole before the failure, as a
//           reading from the start writes them (a Ctrl-Z read before the
//           failure gives kEnd, as it ends that reading).
// Thread-safe, beside InReadLine on the same file.
void InReadPiece(const InFile *f, long long from, long long to, unsigned char *buf, size_t room, InPiece *p);
// After InSplit: the record that begins at pos is read next, and no other
// after it (then kEnd).
bool InSeek(InFile *f, long long pos);

}  // namespace plat
