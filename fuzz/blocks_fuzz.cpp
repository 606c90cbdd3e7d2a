// The records of a file cut into blocks, as the threads of a run read them,
// against the records one thread reads from the same file: the same bytes
// stored, the same stored lengths, the same position where each begins
// and after it, in the same order, for every way of reading, ranges, blocks of any small size
// and any field limit. A record longer than a block is read from the file
// itself, as the run's reader does. The same again with the file read by
// position in pieces of half a block or a quarter, one after the other as
// the run's writer takes them, a record longer than its piece's room read
// from where it begins and the pieces it covers passed over. Where one
// thread says a record begins is, in the file, after a line feed (or at
// 0) for a line, at a multiple of the length for a record, and in the
// range.
//
// Input: byte 0 the way of reading (bits 0-1: text, raw lines, records;
// bit 4 descriptor words instead, bit 5 in blocks, both a length field),
// whether a range is read (bit 2), whether blocks are read half full
// (bit 3), whether words are little-endian (bit 6) and whether a head and
// a tail are passed over (bit 7: bytes 4 and 5, modulo 7 and 5, when no
// range is read); byte 1 the record length (plus 1); byte 2
// the block size (in 16-byte steps, plus 16); byte 3 the field limit (255:
// none); bytes 4 and 5 the range's start and its length; the rest is the
// file.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "records/getline.h"
#include "platform/infile.h"
#include "records/records.h"

using namespace plat;
using namespace records;

namespace {

struct Record {
  std::string bytes;
  long long begin, end;
  bool operator==(const Record &o) const { return bytes == o.bytes && begin == o.begin && end == o.end; }
};

struct Setup {
  InMode mode;
  Rules rules;
  unsigned long long head, tail;
  unsigned long long reclen;
  size_t block, limit;
  size_t room;  // of a block, read at most
  bool ranged;
  unsigned long long start, finish;
};

std::string path;

struct Line {
  unsigned char *rec;
  size_t size;
};

// With blocks, the file's own buffer is a block's size from the start, so
// that small blocks are cut from the first read on.
InFile *Open(const Setup &st, bool blocks) {
  InFile *f = InNew(st.mode, st.reclen);
  if (!f || !InSetRules(f, st.rules)) abort();
  InSetSkips(f, st.head, st.tail);
  if (st.ranged) InSetRange(f, st.start, st.finish);
  if (!InOpen(f, path.data(), path.size(), false)) abort();
  if (blocks && !InUseBlocks(f, st.block)) abort();
  if (!InFirstRead(f)) abort();
  return f;
}

// One record from f through the line buffer; false at the end.
bool Next(InFile *f, Line *line, size_t limit, long long base, std::vector<Record> *out) {
  size_t len;
  records::Got got;
  line->rec = records::getline(line->rec, &line->size, f, limit, &len, &got);
  if (got != records::Got::kLine) return false;
  out->push_back({std::string((const char *)line->rec, len), base + InRecordAt(f), base + InTell(f)});
  return true;
}

// Where a record may begin in the file, by the rules of its mode and range.
bool CanBegin(const Setup &st, const std::string &file, long long offset) {
  if (offset < (long long)st.head || (unsigned long long)offset + st.tail >= file.size()) return false;
  if (st.ranged && (unsigned long long)offset < st.start) return false;
  if (st.mode == InMode::kRecord) return ((unsigned long long)offset - st.head) % st.reclen == 0;
  if (st.mode != InMode::kText && st.mode != InMode::kRaw) return true;  // found by walking
  return offset == (long long)st.head || file[(size_t)offset - 1] == '\n';
}

// A length field of two bytes, high byte first, at the record's byte 1.
bool FieldValue(const unsigned char *p, size_t, long long *value) {
  *value = p[0] << 8 | p[1];
  return true;
}

std::vector<Record> OneThread(const Setup &st, const std::string &file) {
  InFile *f = Open(st, false);
  Line line = {(unsigned char *)malloc(3), 2};
  std::vector<Record> out;
  while (Next(f, &line, st.limit, 0, &out)) {
    const Record &r = out.back();
    if (r.begin >= r.end || !CanBegin(st, file, InFileOffset(f, r.begin))) {
      fprintf(stderr, "a record said to begin at %lld, which it cannot\n", InFileOffset(f, r.begin));
      abort();
    }
  }
  free(line.rec);
  InClose(f);
  return out;
}

std::vector<Record> InBlocks(const Setup &st) {
  InFile *f = Open(st, true);
  Line line = {(unsigned char *)malloc(3), 2};
  std::vector<Record> out;
  // The first record is read as one thread reads it; the blocks follow.
  if (Next(f, &line, st.limit, 0, &out)) {
    InFile *mem = InNewOver(st.mode, st.reclen);
    if (!mem || !InSetRules(mem, st.rules)) abort();
    unsigned char *block = (unsigned char *)malloc(st.block);
    for (;;) {
      long long at = 0;
      InStatus status;
      const long long words = InWordsLeft(f);
      size_t n = InTakeBlock(f, &block, st.room, &at, &status);
      if (status == InStatus::kFull) {
        if (!Next(f, &line, st.limit, 0, &out)) break;
        continue;
      }
      bool ended = InOver(mem, block, n);
      InSetWordsLeft(mem, words);
      while (Next(mem, &line, st.limit, at, &out)) {
      }
      if (ended || status != InStatus::kLine) break;
    }
    free(block);
    InClose(mem);
  }
  free(line.rec);
  InClose(f);
  return out;
}

// The records of the pieces from where f stands on, until the input ends.
void ReadPieces(InFile *f, const Setup &st, Line *line, std::vector<Record> *out) {
  const size_t piece = st.block / 2;
  const size_t room = 2 * piece + 1;
  InFile *mem = InNewOver(st.mode, st.reclen);
  unsigned char *buf = (unsigned char *)malloc(room);
  long long from = InTell(f), skip_to = -1;
  for (int k = 0;; ++k) {
    // Pieces claimed after a long record was read begin where it ends;
    // those claimed before are passed over.
    if (k % 2 == 1 && from < skip_to) from = skip_to;
    long long to = from + (long long)(k % 3 == 2 ? piece / 2 + 1 : piece);
    InPiece p;
    if (to > skip_to) {
      InReadPiece(f, from, to, buf, room, &p);
    } else {
      p.at = from;
    }
    from = to;
    bool ended = InOver(mem, buf + p.first, p.len);
    while (Next(mem, line, st.limit, p.at, out)) {
    }
    if (ended || p.status == InStatus::kEnd || p.status == InStatus::kError) break;
    if (p.status == InStatus::kFull) {
      if (!InSeek(f, p.tail)) break;
      Next(f, line, st.limit, 0, out);  // none for an empty line
      skip_to = InTell(f);
    }
  }
  free(buf);
  InClose(mem);
}

std::vector<Record> InPieces(const Setup &st, bool *split) {
  InFile *f = Open(st, true);
  Line line = {(unsigned char *)malloc(3), 2};
  std::vector<Record> out;
  *split = false;
  if (Next(f, &line, st.limit, 0, &out) && InSplit(f, st.block / 2 * 2 + 1)) {
    *split = true;
    ReadPieces(f, st, &line, &out);
  }
  free(line.rec);
  InClose(f);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 6) return 0;
  if (path.empty()) {
    char name[] = "/tmp/blocks_fuzz.XXXXXX";
    int fd = mkstemp(name);
    if (fd < 0) abort();
    close(fd);
    path = name;
  }
  Setup st;
  st.mode = (data[0] & 3) == 1 ? InMode::kRaw : (data[0] & 3) == 2 ? InMode::kRecord : InMode::kText;
  if (data[0] & 0x30) {
    const int walked = (data[0] >> 4) & 3;
    st.mode = walked == 1 ? InMode::kRdw : walked == 2 ? InMode::kRdwBlocked : InMode::kLengthField;
  }
  st.rules.little = (data[0] & 0x40) != 0;
  st.rules.rdw_adjust = st.rules.little ? 4 : 0;
  if (st.mode == InMode::kLengthField) {
    st.rules.field_at = 1;
    st.rules.field_len = 2;
    st.rules.field_value = FieldValue;
    st.rules.field_name = "L";
  }
  // Walked records are found only from the start of the file.
  const bool walked = st.mode != InMode::kText && st.mode != InMode::kRaw && st.mode != InMode::kRecord;
  st.head = st.tail = 0;
  st.reclen = (unsigned long long)data[1] + 1;
  st.block = (size_t)data[2] * 16 + 16;
  st.room = (data[0] & 8) ? st.block / 2 + 1 : st.block;
  st.limit = data[3] == 255 ? SIZE_MAX / 2 : data[3];
  st.ranged = (data[0] & 4) != 0;
  st.start = walked ? 0 : data[4];
  st.finish = st.start + data[5];
  if ((data[0] & 0x80) && !st.ranged) {
    st.head = data[4] % 7;
    st.tail = data[5] % 5;
  }
  FILE *f = fopen(path.c_str(), "wb");
  if (!f || fwrite(data + 6, 1, size - 6, f) != size - 6 || fclose(f) != 0) abort();
  std::vector<Record> one = OneThread(st, std::string((const char *)data + 6, size - 6));
  if (one != InBlocks(st)) {
    fprintf(stderr, "blocks and one thread read different records\n");
    abort();
  }
  bool split;
  std::vector<Record> pieces = InPieces(st, &split);
  if (split && one != pieces) {
    fprintf(stderr, "pieces and one thread read different records\n");
    abort();
  }
  return 0;
}
