// COBOL copybooks: the record layout a mainframe program declares, read into
// the fields of a job. Pure: text in, fields out, nothing touched.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "decode/numbers.h"

namespace qrn {

struct CopyField {
  std::string name;     // as written; OCCURS adds _1, _2, ... outermost first
  long long offset;     // first byte, from 0
  long long length;     // bytes in the record
  bool number;          // false: text, cut as it stands
  decode::NumFormat num;    // for a number; ebcdic and ieee are the run's to set
  uint32_t item = 0;        // the entry it comes from, in Copybook::items
};

// The parsed tree, as the entries declare it.
enum class Usage : unsigned char { kInherit, kDisplay, kPacked, kBinary, kFloat, kDouble };
enum class SignClause : unsigned char { kNone, kLeading, kTrailing, kLeadingSeparate, kTrailingSeparate };

struct Picture {
  uint32_t bytes = 0;  // text and edited numbers: its characters
  short digits = 0;
  short scale = 0;
  bool given = false;
  bool number = false;
  bool is_signed = false;
  bool edited = false;  // a number edited for print: text of bytes characters
  bool implied = false;  // edited: its point a V, not written
  bool stars = false;    // edited: a * among its symbols
  uint32_t commas = 0;  // edited: where it groups digits (see NumFormat)
  uint64_t zeros = 0;   // edited: the characters that are an inserted 0
};

// An entry, held for every entry of the copybook: kept small, so that a
// copybook of many entries takes a few times its own size.
struct Item {
  uint32_t name_at = 0, name_len = 0;  // in the names
  uint32_t line = 0;
  uint32_t occurs = 1;  // the most times
  // From the layout: the bytes of one occurrence and the fields it makes
  // (each at most kTooLong), and its first byte in the group it stands in.
  uint32_t size = 0, fields = 0, start = 0;
  Picture pic;
  // The items it holds: the first, the last, and the next beside it; 0 for
  // none (item 0 is the top, in nothing).
  uint32_t child = 0, last = 0, next = 0;
  uint32_t area = 0;  // the item that first described its bytes
  unsigned char level = 0;
  unsigned char said = 0;  // the Clauses given, a bit each
  Usage usage = Usage::kInherit;
  SignClause sign = SignClause::kNone;
  bool filler = true;
  bool redefines = false;
  bool standalone = false;  // level 77: an item of its own, in no record
  bool blank_zero = false;  // BLANK WHEN ZERO
};

// What a record's pass walks to place the fields whose place or presence
// follows from counts in the record. A node is a run of fields at fixed
// places in the occurrence that holds it, or an item that varies: its
// occurrences (a count, or a fixed number of them) each holding nodes.
struct OccursNode {
  bool item = false;
  int first = 0;   // its first field, from the first of the occurrence it stands in
  int fields = 0;  // a run's; an item's in one occurrence
  uint32_t times = 1, least = 0;  // an item's most and fewest occurrences
  long long size = 0;             // an item's bytes in one occurrence, at the most
  bool counted = false;           // the times come from the count field
  int count_depth = -1;  // the item, by depth, whose occurrence holds the count; -1: the record
  int count = 0;         // the count field, from the first field of that occurrence
  uint32_t child = 0, end = 0;  // an item's nodes of one occurrence
  uint32_t line = 0;
  std::string name;  // for what a bad count is told
};

struct Occurs {
  std::vector<OccursNode> nodes;  // empty: every field always stands where the table says
  uint32_t top_end = 0;           // nodes [0, top_end) are the record's
  int fixed = 0;                  // the fields before the first that can move or be missing
  std::vector<int> counts;        // the count fields among those
  unsigned long long stamp = 0;   // which installation of them this is
};

struct Copybook {
  std::vector<CopyField> fields;  // made from items
  long long length = 0;  // the record's bytes, FILLER and redefined areas included
  // The tree, measured: items[0] the top, holding what stands there; each
  // item's name in names.
  std::deque<Item> items;
  std::string names;
  Occurs occurs;  // the tables that depend on a count
};

// A refusal: the line it stands on (from 1) and what is wrong. column_1:
// the line holds text in columns 1-7, as one written from column 1 would.
struct CopyError {
  long long line = 0;
  std::string why;
  bool column_1 = false;
};

// Where a line's text stands: columns 8-72, with columns 1-6 a sequence
// number and 7 the indicator, as on a card; or columns 1 to the line's end.
// Both end a line's text at a *> that is in no literal.
enum class CopyFormat { kFixed, kFree };

// The longest record a copybook may describe.
constexpr long long kMaxCopyRecord = 2147483647;

// Reads the copybook text into *book; false with *error when it holds what
// is not understood or not supported, or more than max_fields fields.
bool ParseCopybook(const char *text, size_t n, CopyFormat format, size_t max_fields, Copybook *book,
                   CopyError *error);

// Every field of a parsed copybook in the order its entries stand, those of
// REDEFINES alternatives (and of records after the first) among them;
// false, and none, when they are more than limit.
bool EveryField(const Copybook &book, size_t limit, std::vector<CopyField> *fields);

}  // namespace qrn
