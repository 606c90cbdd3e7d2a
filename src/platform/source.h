// The byte source of an input: its state and the reads the framers in
// records/ are built on. Included by infile.cpp and records/ only.
#pragma once

#include <climits>
#include <cstddef>

#include "platform/infile.h"

namespace plat {

// A writer such as cat writes 128 KiB at a time and is never far behind;
// one typing, or a program that writes a record now and then, is.
constexpr size_t kStreaming = 64 << 10;

struct InFile {
  InMode mode;
  unsigned long long reclen;  // kRecord: the bytes of a record
  unsigned long long left;    // kRecord: of the current record, the bytes not yet taken
  int fd;
  bool regular;
  bool done;  // end of file, a Ctrl-Z or an error: nothing more is read
  bool first_full;  // the first read brought kStreaming bytes or more
  bool error;
  int err;
  long long size;
  long long pos;
  long long origin;  // the file's offset of position 0
  long long rec_at;  // where the record last read began
  unsigned char *buf;
  size_t cap;      // of buf
  bool borrowed;   // buf is a block of the caller's, not to be freed
  size_t beg, end;
  // Text: [beg, end) may hold a Ctrl-Z not cut at yet, read by the line
  // scan alone, which stops at one.
  bool unseen;
  bool (*halt)(void);  // besides an interrupt, what ends a read that waits
  int (*idle)(void);
  void (*waiting)(void);
  // Descriptor words: inside a record (left bytes of it to come), the bytes
  // left in the block, and what was wrong with a word and where it stood.
  bool inside;
  long long block_left;
  long long rec_len;
  char fault[320];
  long long fault_at;
  bool any_word;  // a word has been read well: a bad one after it is no misreading
  // How they read (records::Rules), and of a length field's record the
  // bytes up to the field's end, read ahead: head_len of them, head_given
  // given out.
  bool little;
  long long rdw_adjust, bdw_adjust;
  long long field_at, field_len;
  bool (*field_value)(const unsigned char *, size_t, long long *);
  const char *field_name;
  unsigned char *head;
  size_t head_len, head_given;
  // Bytes that are no records: the head still to pass over, the tail, and
  // the file offset where the tail begins (LLONG_MAX: none); the
  // descriptor's offset, for a regular file.
  unsigned long long skip_head, skip_tail, head_left;
  long long whole;  // a regular file's bytes from where the reading begins
  long long data_end;
  long long fd_at;
  // A range: the offsets asked for, whether the line under way at its start
  // is still to be read past, and the position at which no record may begin.
  bool ranged, skip;
  unsigned long long start, finish;
  long long stop;
  bool partway;  // the last read left a line or record part way (kFull)
  // Read by position (InSplit): the file offset of position 0, and the
  // position where the split was made, where a record begins whatever
  // byte stands before it.
  long long base;
  long long split_at;
  bool one_only;  // after InSeek: the record at one_at, and no other
  long long one_at;
};

// What every input starts as, whether it reads a file or a block of bytes
// lent it: no descriptor, no end but the data's.
inline void InStart(InFile *f, InMode mode, unsigned long long record_length) {
  f->mode = mode;
  f->reclen = f->left = record_length;
  f->fd = -1;
  f->stop = LLONG_MAX;
  f->data_end = LLONG_MAX;
}

inline void Consume(InFile *f, size_t n) {
  f->beg += n;
  f->pos += (long long)n;
}

// The next block as read, no framing rule applied, behind the bytes not
// taken yet (fewer than the buffer holds).
bool Refill(InFile *f, InStatus *status);
// Until room bytes or the end; from a pipe that would wait, at once when
// boundary finds a whole record in what there is.
bool FillBlock(InFile *f, size_t room, size_t (*boundary)(const InFile *, size_t));
bool ReadAt(const InFile *f, unsigned char *buf, size_t *have, size_t want, long long at, bool *eof);
// The descriptor's offset now, and a move to the offset at; false: errno.
bool InOffset(const InFile *f, long long *at);
bool InSeekBytes(InFile *f, long long at);

}  // namespace plat
