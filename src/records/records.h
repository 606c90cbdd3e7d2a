// The framers: records read out of an input's bytes by the rules of its
// mode (lines, raw lines, fixed records, descriptor words), of a whole
// file, a range, blocks or pieces.
#pragma once

#include <cstddef>

#include "platform/infile.h"

namespace records {

// The first read: a file that opens but cannot be read (a directory) fails
// here, errno telling why; EINTR when an interrupt came while it waited.
// A head (InSetSkips) is passed over here.
bool InFirstRead(plat::InFile *f);

// How descriptor words and length fields read.
struct Rules {
  bool little = false;  // a word's two zero bytes first, then its length low byte first
  // Added to each record's and each block's length read: the bytes of the
  // record or block with its word.
  long long rdw_adjust = 0, bdw_adjust = 0;
  // A length field: its bytes in the record, and its value (false: none);
  // the record is then value + rdw_adjust bytes, the field's among them.
  long long field_at = 0, field_len = 0;
  bool (*field_value)(const unsigned char *bytes, size_t n, long long *value) = nullptr;
  const char *field_name = nullptr;
};
// false when memory for a length field's bytes is short.
bool InSetRules(plat::InFile *f, const Rules &rules);
// Of blocked words, the bytes left in the block where the file stands:
// a block of records taken (InTakeBlock) begins with what InWordsLeft said
// before, and its file over memory is set to it.
long long InWordsLeft(const plat::InFile *f);
void InSetWordsLeft(plat::InFile *f, long long left);

// Copies the next bytes of the current line or record into dst, at most
// room of them, and tells how it stopped:
//   kLine       the line ended (at its line end, or at the end of the input),
//               and all of it is stored; an empty line gives 0;
//   kCut        the line ended, and with cut the bytes past room were read past;
//   kFull       room bytes are stored and the line may go on (cut not given);
//   kEnd        the input ended before any byte of a line;
//   kError      a read failed (errno); kInterrupt an interrupt came;
//   kBadFrame   a descriptor word that cannot be (InFrameFault tells how).
size_t InReadLine(plat::InFile *f, unsigned char *dst, size_t room, bool cut, plat::InStatus *status);

// The next line of text or raw lines, straight from the file's block where
// it lies whole there and loses no byte but its line end: its first bytes,
// at most limit of them (*len), there until f is read again. Empty lines
// are passed over. nullptr, and the line is InReadLine's to read, when it
// is none of those: a CR inside it, a line longer than the block, the
// last, one at a Ctrl-Z, a range's first or last, another mode.
const unsigned char *InLineInBlock(plat::InFile *f, size_t limit, size_t *len);

// What is wrong with the descriptor word at *at (its byte offset in the
// file), after kBadFrame: "record descriptor word ..." or "block ...".
const char *InFrameFault(const plat::InFile *f, long long *at);
// Whether an empty record is a record: for descriptor words it is, while
// empty lines are none.
bool InEmptyIsRecord(const plat::InFile *f);

// Blocks of whole records, for extraction on several threads: every mode
// of a whole file or a range can be cut so; descriptor words and length
// fields are walked by one reader, from record to record.
bool InCanCut(const plat::InFile *f);
// Descriptor words or length fields: records found only by walking to them.
bool InWalks(const plat::InFile *f);
// The file's buffer becomes size bytes; false when memory is short (nothing
// is lost then).
bool InUseBlocks(plat::InFile *f, size_t size);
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
size_t InTakeBlock(plat::InFile *f, unsigned char **block, size_t room, long long *at, plat::InStatus *status);

// A file over bytes in memory, read as the input of its mode would be, its
// end the end of the input: the records of a block, read by the rules of
// the file the block came from. InOver tells whether a Ctrl-Z in the block
// ends the input there (text only); its records end before it.
plat::InFile *InNewOver(plat::InMode mode, unsigned long long record_length);
bool InOver(plat::InFile *f, const unsigned char *p, size_t n);

// A regular file is read by position, by several threads at once: from
// the record boundary where InSplit finds the file, the rest is cut into
// pieces at any positions, and a piece holds the records that begin in it
// (by the rule of a range), whole. false: the file cannot be read so (not
// a regular file or mode, ended already, records longer than room / 2).
bool InSplit(plat::InFile *f, size_t room);
struct InPiece {
  size_t first = 0, len = 0;  // the records, as stored: buf[first, first + len)
  long long at = 0;           // the position of buf[first]
  long long tail = -1;        // kFull: where the record begins that goes on
  plat::InStatus status = plat::InStatus::kLine;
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
void InReadPiece(const plat::InFile *f, long long from, long long to, unsigned char *buf, size_t room, InPiece *p);
// After InSplit: the record that begins at pos is read next, and no other
// after it (then kEnd).
bool InSeek(plat::InFile *f, long long pos);

}  // namespace records
