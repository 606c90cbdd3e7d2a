#include "layout/copybook.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string_view>
#include <utility>

#include "decode/digits.h"
#include "layout/copytext.h"

namespace qrn {

namespace {

using copytext::Source;
using copytext::Token;

// Digit positions a number may have: the decoders write exact text for
// these, and a picture beyond them is a mistake more likely than a field.
constexpr int kMaxDigits = 31;
constexpr int kMaxBinaryDigits = 18;
constexpr int kMaxPositions = 40;  // digits and P together

std::string Upper(const std::string &s) {
  std::string u = s;
  for (char &c : u)
    if (c >= 'a' && c <= 'z') c = (char)(c - 32);
  return u;
}

// The clauses an entry may say once: a second would leave it to guess.
enum class Clause { kPicture, kUsage, kSign, kOccurs, kRedefines, kDepending };

bool Said(const Item &item, Clause clause) { return item.said & (1u << (int)clause); }
// OCCURS ... DEPENDING ON: a field of the record counts its occurrences.
bool Depends(const Item &item) { return Said(item, Clause::kDepending); }

// What an OCCURS ... DEPENDING ON says beyond the item: the fewest times,
// and the count's name with its qualifiers, in the names. Kept apart, as
// few items say it.
struct Depending {
  uint32_t item, least, name_at, name_len;
};

struct Parser {
  explicit Parser(Source *source) : src(source) { Advance(); }
  Source *src;
  Token cur;          // the token in hand
  bool have = false;  // false: the text has ended
  std::deque<Item> items;
  std::string names;  // the items' names, one after another
  std::vector<uint32_t> open = {0};  // the groups the next item may stand in
  bool records = false;              // the first item is a record, at level 01 (or 77)
  bool record_seen = false;          // a record, not a 77, stands at the top
  bool after_77 = false;             // the item placed last is a 77
  std::string target;                // what the entry in hand REDEFINES
  std::vector<Depending> depends;
  std::vector<bool> varies;  // by item, once measured: it or an item in it depends on a count
  CopyError *error = nullptr;
  long long line = 0;  // of the entry in hand

  bool Refuse(long long where, const std::string &why) {
    error->line = where;
    error->why = why;
    return false;
  }
  void Advance() { have = src->Next(&cur); }
  bool More() const { return have && !cur.period; }
  std::string Peek() const { return More() ? Upper(cur.text) : std::string(); }
  bool Take(const char *word) {
    if (Peek() != word) return false;
    Advance();
    return true;
  }
  bool Once(Item *item, Clause clause, const char *name) {
    unsigned char bit = (unsigned char)(1u << (int)clause);
    if (item->said & bit) return Refuse(line, std::string("two ") + name + " clauses");
    item->said = (unsigned char)(item->said | bit);
    return true;
  }
};

// A tree's item's name: the parser's, or a parsed copybook's.
template <class Tree>
std::string Name(const Tree &tree, const Item &item) {
  return tree.names.substr(item.name_at, item.name_len);
}

// The name an item is told by.
std::string Called(const Parser &ps, const Item &item) { return item.filler ? "FILLER" : Name(ps, item); }

const char *const kClauseWords[] = {
    "PIC", "PICTURE", "USAGE", "SIGN", "LEADING", "TRAILING", "REDEFINES", "OCCURS", "VALUE", "VALUES",
    "SYNC", "SYNCHRONIZED", "RENAMES", "JUSTIFIED", "JUST", "BLANK", "GLOBAL", "EXTERNAL", "DISPLAY",
    "COMP", "COMPUTATIONAL", "COMP-1", "COMPUTATIONAL-1", "COMP-2", "COMPUTATIONAL-2", "COMP-3",
    "COMPUTATIONAL-3", "COMP-4", "COMPUTATIONAL-4", "COMP-5", "COMPUTATIONAL-5", "BINARY",
    "PACKED-DECIMAL", "INDEXED", "ASCENDING", "DESCENDING", "NATIONAL", "INDEX", "POINTER", "DISPLAY-1",
    "COMP-6", "COMPUTATIONAL-6", "DEPENDING"};

bool IsClauseWord(const std::string &upper) {
  for (const char *w : kClauseWords)
    if (upper == w) return true;
  return false;
}

// The value of s when it is all decimal digits, at most width of them: the
// width is measured first, so that leading zeros count against it.
bool WholeNumber(const std::string &s, size_t width, long long *n) {
  if (s.size() > width) return false;
  const char *end = s.data() + s.size();
  unsigned long long v;
  const char *stop;
  if (decode::ParseDecimal(s.data(), end, ULLONG_MAX, &v, &stop) != decode::Decimal::kOk || stop != end)
    return false;
  *n = (long long)v;
  return true;
}

// A count of digits, at most a billion.
bool Count(const std::string &s, long long *n) {
  if (!WholeNumber(s, 10, n)) return false;
  return *n <= 1000000000;
}

bool IsName(const std::string &s) {
  bool letter = false;
  for (char c : s) {
    bool alpha = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if (!alpha && !(c >= '0' && c <= '9') && c != '-' && c != '_') return false;
    letter |= alpha;
  }
  return letter && s.front() != '-' && s.back() != '-';
}

// One symbol of a picture and how many times it stands, "9(7)" being 9
// seven times; CR and DB are symbols of two characters.
struct Symbol {
  std::string sym;
  long long count;
};

bool Symbols(const std::string &pic, std::vector<Symbol> *out) {
  for (size_t i = 0; i < pic.size();) {
    Symbol s{pic.substr(i, 1), 1};
    if (pic.compare(i, 2, "CR") == 0 || pic.compare(i, 2, "DB") == 0) s.sym = pic.substr(i, 2);
    i += s.sym.size();
    if (i < pic.size() && pic[i] == '(') {
      size_t close = pic.find(')', i);
      if (close == std::string::npos || !Count(pic.substr(i + 1, close - i - 1), &s.count) || s.count == 0)
        return false;
      i = close + 1;
    }
    out->push_back(s);
  }
  return !out->empty();
}

// The scale of a numeric picture of S, 9, V and P: V places, or P places
// on either side of the digits.
bool NumericPicture(const std::vector<Symbol> &syms, Picture *p) {
  long long lead_p = 0, trail_p = 0, after_v = 0, digits = 0;
  bool point = false, sign = false;
  for (size_t i = 0; i < syms.size(); ++i) {
    const Symbol &s = syms[i];
    if (s.sym == "S") {
      if (i != 0 || s.count != 1) return false;
      sign = true;
    } else if (s.sym == "V") {
      if (point || s.count != 1) return false;
      point = true;
    } else if (s.sym == "P") {
      if (digits == 0) {
        lead_p += s.count;
      } else {
        if (point) return false;  // P after the point and the digits
        trail_p += s.count;
      }
    } else {  // 9
      if (trail_p) return false;
      if (point && lead_p == 0) after_v += s.count;
      digits += s.count;
    }
  }
  if (digits == 0 || digits + lead_p + trail_p > kMaxPositions) return false;
  if (lead_p && trail_p) return false;  // no scale places the digits
  // With P in front, a V may only stand before the P places.
  if (lead_p && point) {
    for (const Symbol &s : syms) {
      if (s.sym == "V") break;
      if (s.sym == "9" || s.sym == "P") return false;
    }
  }
  p->number = true;
  p->digits = (short)digits;
  p->scale = (short)(lead_p ? digits + lead_p : trail_p ? -trail_p : after_v);
  p->is_signed = sign;
  return true;
}

// The digit positions of a picture edited for print: 9, Z, * and each
// symbol but the first of a floating string of $, + or -; the scale is
// those after the point. Signed by S (first), +, -, CR or DB. 0: no digit
// positions, text; -1: not a picture this reads; -2: a 0 inserted past
// the characters told.
constexpr int kZeroPlaces = 64;

int EditedPicture(const std::vector<Symbol> &syms, Picture *p) {
  long long digits = 0, scale = 0, at = 0;
  bool point = false, sign = false;
  char run = 0;  // the floating symbol of the string in hand
  uint64_t zeros = 0;
  std::vector<long long> commas;  // the whole digits before each, or -1 past the point
  for (size_t i = 0; i < syms.size(); ++i) {
    const std::string &c = syms[i].sym;
    const long long count = syms[i].count;
    long long holds = 0;
    if (c == "S") {
      if (i != 0 || count != 1) return -1;
      sign = true;
    } else if (c == "V" || c == ".") {
      if (point || count != 1) return -1;
      point = true;
      p->implied = c == "V";
    } else if (c == "9" || c == "Z" || c == "*") {
      holds = count;
      run = 0;
      p->stars |= c == "*";
    } else if (c == "$" || c == "+" || c == "-") {
      holds = run == c[0] ? count : count - 1;
      run = c[0];
      sign |= c != "$";
    } else if (c == "CR" || c == "DB") {
      if (count != 1) return -1;
      sign = true;
      run = 0;
    } else if (c == "0") {
      if (at + count > kZeroPlaces) return -2;
      zeros |= (count == 64 ? ~0ull : ((1ull << count) - 1)) << at;
    } else if (c == "P") {
      return -1;
    } else if (c == ",") {
      commas.push_back(point ? -1 : digits);
    }  // , B and / insert a character, and a floating string goes on
    digits += holds;
    if (point) scale += holds;
    if (c != "S" && c != "V") at += count * (long long)c.size();
    if (digits > kMaxPositions) return -1;
  }
  if (digits == 0) return 0;
  p->number = p->edited = true;
  p->digits = (short)digits;
  p->scale = (short)scale;
  p->is_signed = sign;
  p->zeros = zeros;
  for (long long before : commas) {
    const long long behind = before < 0 ? 0 : digits - scale - before;
    if (behind < 32) p->commas |= 1u << behind;  // at most 31 digits
  }
  return 1;
}

bool ParsePicture(Parser &ps, const std::string &written, Picture *p) {
  std::string pic = Upper(written);
  std::vector<Symbol> syms;
  if (!Symbols(pic, &syms)) return ps.Refuse(ps.line, "PICTURE " + written + " is not a picture this reads");
  bool text = false, numeric_only = true;
  long long bytes = 0;
  for (const Symbol &s : syms) {
    const std::string &c = s.sym;
    if (c == "N" || c == "G") return ps.Refuse(ps.line, "PIC " + c + " (DBCS) is not supported");
    if (c == "X" || c == "A") text = true;
    bool known = c == "9" || c == "S" || c == "V" || c == "P" || c == "X" || c == "A" ||
                 (c[0] != '\0' && std::strchr("Z*+-.,B0/$", c[0]) != nullptr) || c == "CR" || c == "DB";
    if (!known || c.size() > 2) return ps.Refuse(ps.line, "PICTURE " + written + " is not supported");
    if (c != "9" && c != "S" && c != "V" && c != "P") numeric_only = false;
    if (c != "S" && c != "V" && c != "P") bytes += s.count * (long long)c.size();
    if (bytes > kMaxCopyRecord) return ps.Refuse(ps.line, "PICTURE " + written + " is too long");
  }
  p->given = true;
  if (numeric_only) {
    if (!NumericPicture(syms, p)) return ps.Refuse(ps.line, "PICTURE " + written + " is not a picture this reads");
    return true;
  }
  p->bytes = (uint32_t)bytes;
  // A number edited for print, or text: characters as they stand.
  if (!text) {
    const int edited = EditedPicture(syms, p);
    if (edited == -2)
      return ps.Refuse(ps.line, "PICTURE " + written + " inserts a 0 past its 64th character, which is not supported");
    if (edited < 0) return ps.Refuse(ps.line, "PICTURE " + written + " is not a picture this reads");
    if (edited > 0) return true;
  }
  for (const Symbol &s : syms)
    if (s.sym == "S" || s.sym == "V" || s.sym == "P")
      return ps.Refuse(ps.line, "PICTURE " + written + " is not a picture this reads");
  return true;
}

bool UsageWord(Parser &ps, const std::string &w, Item *item) {
  Usage u;
  if (w == "DISPLAY") {
    u = Usage::kDisplay;
  } else if (w == "COMP" || w == "COMPUTATIONAL" || w == "COMP-4" || w == "COMPUTATIONAL-4" || w == "BINARY" ||
             w == "COMP-5" || w == "COMPUTATIONAL-5") {
    u = Usage::kBinary;  // each holds the whole range of its bytes
  } else if (w == "COMP-3" || w == "COMPUTATIONAL-3" || w == "PACKED-DECIMAL") {
    u = Usage::kPacked;
  } else if (w == "COMP-1" || w == "COMPUTATIONAL-1") {
    u = Usage::kFloat;
  } else if (w == "COMP-2" || w == "COMPUTATIONAL-2") {
    u = Usage::kDouble;
  } else {
    return ps.Refuse(ps.line, (w.empty() ? std::string("USAGE without a usage") : w + " is not supported"));
  }
  if (!ps.Once(item, Clause::kUsage, "USAGE")) return false;
  item->usage = u;
  return true;
}

// Names after KEY IS or INDEXED BY, up to the next clause (DEPENDING is one).
void SkipNames(Parser &ps) {
  while (ps.More() && !IsClauseWord(ps.Peek())) ps.Advance();
}

// DEPENDING ON NAME [OF|IN GROUP ...]: the count's name, kept with its
// qualifiers as written, found once the record is measured.
bool ParseDepending(Parser &ps, Item *item) {
  if (Depends(*item)) return ps.Refuse(ps.line, "two DEPENDING ON phrases");
  ps.Take("ON");
  if (!ps.More() || ps.cur.literal || !IsName(ps.cur.text) || IsClauseWord(ps.Peek()))
    return ps.Refuse(ps.line, "DEPENDING ON needs the name of its count");
  std::string name = ps.cur.text;
  ps.Advance();
  while (ps.Peek() == "OF" || ps.Peek() == "IN") {
    name += " " + ps.cur.text;
    ps.Advance();
    if (!ps.More() || ps.cur.literal || !IsName(ps.cur.text)) return ps.Refuse(ps.line, "OF needs a group's name");
    name += " " + ps.cur.text;
    ps.Advance();
  }
  item->said = (unsigned char)(item->said | (1u << (int)Clause::kDepending));
  // The entry in hand becomes the next item.
  ps.depends.push_back({(uint32_t)ps.items.size(), 0, (uint32_t)ps.names.size(), (uint32_t)name.size()});
  ps.names += name;
  return true;
}

// OCCURS [m TO] n [TIMES] [DEPENDING ON count] [KEY ...] [INDEXED BY ...]:
// m TO needs a count; a count without m TO may be 0 to n.
bool ParseOccurs(Parser &ps, Item *item) {
  if (!ps.Once(item, Clause::kOccurs, "OCCURS")) return false;
  long long times = 0, least = 0;
  if (!ps.More() || !Count(ps.cur.text, &times)) return ps.Refuse(ps.line, "OCCURS needs a number of times");
  ps.Advance();
  const bool range = ps.Take("TO");
  if (range) {
    least = times;
    if (ps.Peek() == "UNBOUNDED") return ps.Refuse(ps.line, "OCCURS TO UNBOUNDED is not supported");
    if (!ps.More() || !Count(ps.cur.text, &times)) return ps.Refuse(ps.line, "OCCURS TO needs a number of times");
    ps.Advance();
    if (least > times)
      return ps.Refuse(ps.line, "OCCURS " + std::to_string(least) + " TO " + std::to_string(times) +
                                    " has more for its fewest than its most");
  }
  if (times == 0) return ps.Refuse(ps.line, "OCCURS needs a number of times");
  item->occurs = (uint32_t)times;
  ps.Take("TIMES");
  for (;;) {
    if (ps.Take("DEPENDING")) {
      if (!ParseDepending(ps, item)) return false;
    } else if (ps.Take("ASCENDING") || ps.Take("DESCENDING")) {
      ps.Take("KEY");
      ps.Take("IS");
      SkipNames(ps);
    } else if (ps.Take("INDEXED")) {
      ps.Take("BY");
      SkipNames(ps);
    } else {
      break;
    }
  }
  if (Depends(*item)) ps.depends.back().least = (uint32_t)least;
  if (range && !Depends(*item))
    return ps.Refuse(ps.line, "OCCURS " + std::to_string(least) + " TO " + std::to_string(times) + " needs DEPENDING ON its count");
  return true;
}

bool ParseSign(Parser &ps, const std::string &side, Item *item) {
  if (!ps.Once(item, Clause::kSign, "SIGN")) return false;
  bool separate = ps.Take("SEPARATE");
  if (separate) ps.Take("CHARACTER");
  if (side == "LEADING")
    item->sign = separate ? SignClause::kLeadingSeparate : SignClause::kLeading;
  else
    item->sign = separate ? SignClause::kTrailingSeparate : SignClause::kTrailing;
  return true;
}

bool ParseClause(Parser &ps, Item *item) {
  const Token tok = ps.cur;
  std::string w = Upper(tok.text);
  ps.Advance();
  if (w == "PIC" || w == "PICTURE") {
    ps.Take("IS");
    if (!ps.More() || ps.cur.literal) return ps.Refuse(ps.line, "PICTURE without a picture");
    if (!ps.Once(item, Clause::kPicture, "PICTURE")) return false;
    std::string pic = ps.cur.text;
    ps.Advance();
    return ParsePicture(ps, pic, &item->pic);
  }
  if (w == "USAGE") {
    ps.Take("IS");
    std::string u = ps.Peek();
    if (ps.More()) ps.Advance();
    return UsageWord(ps, u, item);
  }
  if (w == "SIGN") {
    ps.Take("IS");
    std::string side = ps.Peek();
    if (side != "LEADING" && side != "TRAILING") return ps.Refuse(ps.line, "SIGN needs LEADING or TRAILING");
    ps.Advance();
    return ParseSign(ps, side, item);
  }
  if (w == "LEADING" || w == "TRAILING") return ParseSign(ps, w, item);
  if (w == "REDEFINES") {
    if (!ps.More()) return ps.Refuse(ps.line, "REDEFINES without a name");
    if (!ps.Once(item, Clause::kRedefines, "REDEFINES")) return false;
    ps.target = ps.cur.text;
    ps.Advance();
    item->redefines = true;
    return true;
  }
  if (w == "OCCURS") return ParseOccurs(ps, item);
  if (w == "DEPENDING") return ps.Refuse(ps.line, "DEPENDING ON stands in no OCCURS clause");
  if (w == "VALUE" || w == "VALUES") {
    // The values a program starts with say nothing of the record.
    while (ps.More() && (ps.cur.literal || !IsClauseWord(ps.Peek()))) ps.Advance();
    return true;
  }
  if (w == "SYNC" || w == "SYNCHRONIZED") return ps.Refuse(ps.line, "SYNC is not supported");
  if (w == "RENAMES") return ps.Refuse(ps.line, "RENAMES is not supported");
  if (w == "JUSTIFIED" || w == "JUST") {
    ps.Take("RIGHT");
    return true;
  }
  if (w == "BLANK") {
    ps.Take("WHEN");
    if (!ps.Take("ZERO") && !ps.Take("ZEROS") && !ps.Take("ZEROES")) return ps.Refuse(ps.line, "BLANK needs WHEN ZERO");
    item->blank_zero = true;
    return true;
  }
  if (w == "GLOBAL" || w == "EXTERNAL") return true;
  if (IsClauseWord(w)) return UsageWord(ps, w, item);
  return ps.Refuse(ps.line, (tok.literal ? tok.text : w) + " is not a clause this reads");
}

// One entry, from its level number to its period; false on a refusal.
// *skip for what describes no bytes (88 levels).
bool ParseEntry(Parser &ps, Item *item, bool *skip) {
  const Token lvl = ps.cur;
  ps.line = lvl.line;
  ps.target.clear();
  long long level = 0;
  // A level number refused may be one cut by columns 1-7.
  const bool column_1 = ps.src->Column1();
  if (lvl.literal || !WholeNumber(lvl.text, 2, &level)) {
    ps.error->column_1 = column_1;
    return ps.Refuse(ps.line, "a level number was expected, not " + lvl.text);
  }
  ps.Advance();
  *skip = level == 88;
  if (level == 66) return ps.Refuse(ps.line, "RENAMES is not supported");
  if (*skip) {
    while (ps.More()) ps.Advance();
    return true;
  }
  if (level == 0 || (level > 49 && level != 77)) {
    ps.error->column_1 = column_1;
    return ps.Refuse(ps.line, "level " + lvl.text + " is not a level number");
  }
  item->level = (unsigned char)(level == 77 ? 1 : level);
  item->standalone = level == 77;
  item->line = (uint32_t)ps.line;
  if (ps.More() && !ps.cur.literal && !IsClauseWord(ps.Peek())) {
    const std::string name = ps.cur.text;
    if (!IsName(name)) return ps.Refuse(ps.line, name + " is not a data name");
    item->filler = Upper(name) == "FILLER";
    if (!item->filler) {
      item->name_at = (uint32_t)ps.names.size();
      item->name_len = (uint32_t)name.size();
      ps.names += name;
    }
    ps.Advance();
  }
  while (ps.More())
    if (!ParseClause(ps, item)) return false;
  return true;
}

std::string LevelText(int level) {
  char text[8];
  snprintf(text, sizeof text, "%02d", level);
  return text;
}

bool SameName(const std::string &a, const std::string &b) { return Upper(a) == Upper(b); }

// A REDEFINES names the item just before it in its group, or the one that
// item redefines: the bytes they describe are where it begins.
bool Redefinable(Parser &ps, const Item &group, const Item &entry) {
  const std::string what = "REDEFINES " + ps.target;
  if (group.child == 0) return ps.Refuse(entry.line, what + " stands first in its group, with nothing before it to redefine");
  const Item &before = ps.items[group.last];
  if (!before.filler && SameName(ps.target, Name(ps, before))) return true;
  const Item &area = ps.items[before.area];
  if (!area.filler && SameName(ps.target, Name(ps, area))) return true;
  for (const Item &item : ps.items) {
    if (item.filler || !SameName(ps.target, Name(ps, item))) continue;
    return ps.Refuse(entry.line, what + ", but the item before it at level " + LevelText(entry.level) + " is " +
                                     Called(ps, before));
  }
  return ps.Refuse(entry.line, what + ", but no item " + ps.target + " stands before it");
}

// The item into the tree under items[0], a group that holds what stands at
// the top. Several 01 records describe one area in different ways: the
// first is used, as if the others redefined it.
bool Place(Parser &ps, const Item &entry) {
  if (ps.after_77 && entry.level != 1)
    return ps.Refuse(entry.line, "level " + LevelText(entry.level) + " cannot follow a level 77 item, which stands alone");
  ps.after_77 = entry.standalone;
  if (ps.items.size() == 1) ps.records = entry.level == 1;
  uint32_t at = (uint32_t)ps.items.size();
  while (ps.open.size() > 1 && ps.items[ps.open.back()].level >= entry.level) ps.open.pop_back();
  if (entry.redefines && !Redefinable(ps, ps.items[ps.open.back()], entry)) return false;
  ps.items.push_back(entry);
  Item &item = ps.items.back();
  Item &group = ps.items[ps.open.back()];
  if (ps.open.size() == 1 && ps.records) {
    item.redefines = item.standalone ? group.child != 0 : ps.record_seen;
    ps.record_seen |= !item.standalone;
  }
  item.area = item.redefines ? ps.items[group.last].area : at;
  if (group.child == 0)
    group.child = at;
  else
    ps.items[group.last].next = at;
  group.last = at;
  ps.open.push_back(at);
  return true;
}

// Items of level 77 are no part of a record: beside one they are passed
// over. A copybook of them alone has the first for its record.
void DropStandalone(Parser &ps) {
  Item &top = ps.items[0];
  bool record = false;
  for (uint32_t c = top.child; c != 0; c = ps.items[c].next) record |= !ps.items[c].standalone;
  if (!record) return;
  uint32_t kept = 0;
  for (uint32_t c = top.child; c != 0; c = ps.items[c].next) {
    if (ps.items[c].standalone) continue;
    if (kept == 0)
      top.child = c;
    else
      ps.items[kept].next = c;
    kept = c;
  }
  ps.items[kept].next = 0;
  top.last = kept;
}

// Words a compiler takes as directions for its listing, outside entries.
bool ListingWord(const std::string &upper) {
  return upper == "EJECT" || upper == "SKIP1" || upper == "SKIP2" || upper == "SKIP3";
}

bool ParseEntries(Parser &ps) {
  while (ps.have) {
    if (ps.cur.period || (!ps.cur.literal && ListingWord(Upper(ps.cur.text)))) {
      ps.Advance();
      continue;
    }
    Item item;
    bool skip = false;
    if (!ParseEntry(ps, &item, &skip)) return false;
    if (!ps.have) return ps.Refuse(ps.line, "the entry has no period at its end");
    ps.Advance();  // the period
    if (!skip && !Place(ps, item)) return false;
  }
  return true;
}

constexpr long long kTooLong = kMaxCopyRecord + 1;

long long Times(long long a, long long b) { return b != 0 && a > kTooLong / b ? kTooLong : a * b; }

bool IsFloat(Usage usage) { return usage == Usage::kFloat || usage == Usage::kDouble; }

bool ElementSize(Parser &ps, Item &item, Usage usage) {
  const Picture &p = item.pic;
  if (IsFloat(usage)) {
    if (p.given) return ps.Refuse(item.line, "a COMP-1 or COMP-2 field takes no PICTURE");
    item.size = usage == Usage::kFloat ? 4u : 8u;
  } else if (!p.number || p.edited) {
    if (usage != Usage::kDisplay) return ps.Refuse(item.line, "a COMP or COMP-3 field needs a numeric PICTURE");
    if (p.edited && p.digits > kMaxDigits)
      return ps.Refuse(item.line, "a number of more than 31 digits is not supported");
    if (item.sign != SignClause::kNone)
      return ps.Refuse(item.line,
                       p.edited ? "SIGN cannot go with an edited PICTURE" : "SIGN needs a signed numeric PICTURE");
    item.size = p.bytes;
  } else if (usage == Usage::kPacked) {
    if (p.digits > kMaxDigits) return ps.Refuse(item.line, "COMP-3 of more than 31 digits is not supported");
    item.size = (uint32_t)(p.digits / 2 + 1);
  } else if (usage == Usage::kBinary) {
    if (p.digits > kMaxBinaryDigits) return ps.Refuse(item.line, "COMP of more than 18 digits is not supported");
    item.size = p.digits <= 4 ? 2u : p.digits <= 9 ? 4u : 8u;
  } else {
    if (p.digits > kMaxDigits) return ps.Refuse(item.line, "a number of more than 31 digits is not supported");
    bool separate = item.sign == SignClause::kLeadingSeparate || item.sign == SignClause::kTrailingSeparate;
    item.size = (uint32_t)(p.digits + (p.is_signed && separate ? 1 : 0));
  }
  if (item.sign != SignClause::kNone && (!p.is_signed || usage != Usage::kDisplay))
    return ps.Refuse(item.line, "SIGN needs a signed DISPLAY number");
  return true;
}

// Bytes that two descriptions share must have one length: neither may
// depend on a count. The records of a copybook are not read but the first.
bool OneLength(Parser &ps, size_t group, uint32_t c) {
  const Item &child = ps.items[c];
  if (!child.redefines || (group == 0 && ps.records)) return true;
  if (ps.varies[c]) return ps.Refuse(child.line, "OCCURS DEPENDING ON in a REDEFINES is not supported");
  const Item &area = ps.items[child.area];
  if (ps.varies[child.area])
    return ps.Refuse(child.line, "REDEFINES of " + Called(ps, area) + ", which holds OCCURS DEPENDING ON, is not supported");
  return true;
}

// Sizes and field counts, bottom up; what a group says of USAGE and SIGN
// holds for what it holds.
bool Measure(Parser &ps, size_t at, Usage usage, SignClause sign) {
  Item &item = ps.items[at];
  if (item.usage != Usage::kInherit) usage = item.usage;
  if (item.child == 0) {
    if (at == 0) {
      ps.error->column_1 = ps.src->SeenColumn1();  // its text may all stand there
      return ps.Refuse(1, "the copybook describes no fields");
    }
    if (!item.pic.given && !IsFloat(usage)) return ps.Refuse(item.line, Called(ps, item) + " has no PICTURE");
    // DISPLAY said or implied alike: the group's SIGN is the item's.
    bool display = usage == Usage::kInherit || usage == Usage::kDisplay;
    if (item.sign == SignClause::kNone && item.pic.number && item.pic.is_signed && !item.pic.edited && display)
      item.sign = sign;
    if (!ElementSize(ps, item, usage == Usage::kInherit ? Usage::kDisplay : usage)) return false;
    item.fields = item.filler ? 0 : 1;
    item.usage = usage == Usage::kInherit ? Usage::kDisplay : usage;
    ps.varies[at] = Depends(item);
  } else {
    if (item.pic.given) return ps.Refuse(item.line, Called(ps, item) + " has fields and a PICTURE");
    if (item.sign != SignClause::kNone) sign = item.sign;
    ps.varies[at] = Depends(item);
    long long pos = 0, last = 0, fields = 0;
    for (uint32_t c = item.child; c != 0; c = ps.items[c].next) {
      if (!Measure(ps, c, usage, sign)) return false;
      Item &child = ps.items[c];
      if (!OneLength(ps, at, c)) return false;
      if (!child.redefines && ps.varies[c]) ps.varies[at] = true;
      long long start = child.redefines ? last : pos;
      child.start = (uint32_t)start;
      long long end = start + Times(child.size, child.occurs);
      if (end > kMaxCopyRecord) return ps.Refuse(child.line, "the record is longer than 2147483647 bytes");
      if (!child.redefines) {
        last = start;
        fields += Times(child.fields, child.occurs);
      }
      if (end > pos) pos = end;
      if (fields > kTooLong) fields = kTooLong;
    }
    item.size = (uint32_t)pos;
    item.fields = (uint32_t)fields;
  }
  return true;
}

decode::SignAt SignOf(const Item &item) {
  if (!item.pic.is_signed) return decode::SignAt::kNone;
  switch (item.sign) {
    case SignClause::kLeading:
      return decode::SignAt::kLeading;
    case SignClause::kLeadingSeparate:
      return decode::SignAt::kLeadingSeparate;
    case SignClause::kTrailingSeparate:
      return decode::SignAt::kTrailingSeparate;
    default:
      return decode::SignAt::kTrailing;
  }
}

template <class Tree>
CopyField Field(const Tree &tree, const Item &item, long long offset, const std::string &suffix) {
  CopyField f{Name(tree, item) + suffix, offset, item.size, item.pic.number || IsFloat(item.usage), {}};
  if (IsFloat(item.usage)) {
    f.num.kind = decode::NumKind::kFloat;
    f.num.is_signed = true;
    f.num.sign = decode::SignAt::kNone;
  } else if (f.number) {
    f.num.kind = item.usage == Usage::kPacked ? decode::NumKind::kPacked
                  : item.pic.edited               ? decode::NumKind::kEdited
                  : item.usage == Usage::kDisplay ? decode::NumKind::kZoned
                                                  : decode::NumKind::kBinary;
    f.num.zeros = item.pic.zeros;
    f.num.commas = item.pic.commas;
    f.num.implied = item.pic.implied;
    f.num.stars = item.pic.stars;
    const bool display = f.num.kind == decode::NumKind::kZoned || f.num.kind == decode::NumKind::kEdited;
    f.num.blank_zero = item.blank_zero && display;
    f.num.digits = item.pic.digits;
    f.num.scale = item.pic.scale;
    f.num.is_signed = item.pic.is_signed;
    f.num.sign = f.num.kind == decode::NumKind::kZoned ? SignOf(item) : decode::SignAt::kNone;
    f.num.page = nullptr;
    f.num.ebcdic = false;
    f.num.keep_zeros = false;
  }
  return f;
}

// The fields of the item, those of REDEFINES alternatives too, at most
// kTooLong.
template <class Tree>
long long EveryCount(const Tree &tree, size_t at) {
  const Item &item = tree.items[at];
  long long n = item.child == 0 ? (item.filler ? 0 : 1) : 0;
  for (uint32_t c = item.child; c != 0 && n < kTooLong; c = tree.items[c].next) n += EveryCount(tree, c);
  return Times(n < kTooLong ? n : kTooLong, item.occurs);
}

// The fields of the item's occurrences from offset on, names suffixed with
// the occurrences they stand in; every: those of REDEFINES alternatives too.
template <class Tree>
void Emit(const Tree &ps, size_t at, long long offset, const std::string &suffix, bool every,
          std::vector<CopyField> *out) {
  const Item &item = ps.items[at];
  // A group of FILLER alone may still hold an alternative.
  if (every ? EveryCount(ps, at) == 0 : item.fields == 0) return;
  for (long long k = 0; k < item.occurs; ++k) {
    std::string sfx = suffix;
    if (item.occurs > 1) {
      sfx += '_';  // appended apart: g++ 12 sees a false overlap in "_" + ...
      sfx += std::to_string(k + 1);
    }
    long long base = offset + k * item.size;
    if (item.child == 0) {
      out->push_back(Field(ps, item, base, sfx));
      out->back().item = (uint32_t)at;
      continue;
    }
    for (uint32_t c = item.child; c != 0; c = ps.items[c].next)
      if (every || !ps.items[c].redefines) Emit(ps, c, base + ps.items[c].start, sfx, every, out);
  }
}

// The line of the field numbered left (from 0) within one occurrence of the
// item, found without making the fields before it.
long long FieldLine(const Parser &ps, size_t at, long long left) {
  const Item &item = ps.items[at];
  if (item.child == 0) return item.line;
  left %= item.fields;
  for (uint32_t c = item.child; c != 0; c = ps.items[c].next) {
    const Item &child = ps.items[c];
    if (child.redefines) continue;
    long long total = Times(child.fields, child.occurs);
    if (left < total) return FieldLine(ps, c, left);
    left -= total;
  }
  return item.line;
}

// The record's tree as the pass over a record needs it: each item's group,
// and its first field (of the first occurrence of everything around it).
struct Lineage {
  std::vector<uint32_t> parent;
  std::vector<long long> first;
};

constexpr uint32_t kNoParent = UINT32_MAX;

void Number(const Parser &ps, uint32_t at, long long next, Lineage &t) {
  t.first[at] = next;
  for (uint32_t c = ps.items[at].child; c != 0; c = ps.items[c].next) {
    const Item &child = ps.items[c];
    t.parent[c] = at;
    Number(ps, c, next, t);
    if (!child.redefines) next += Times(child.fields, child.occurs);
  }
}

bool Within(const Lineage &t, uint32_t item, uint32_t group) {
  for (uint32_t a = item; a != kNoParent; a = t.parent[a])
    if (a == group) return true;
  return false;
}

// The items before the table that the count's name, and the groups its
// OF or IN name, can mean.
std::vector<uint32_t> Named(const Parser &ps, const Lineage &t, uint32_t table, const std::vector<std::string> &words) {
  std::vector<uint32_t> found;
  for (uint32_t i = 1; i < table; ++i) {
    const Item &item = ps.items[i];
    if (item.filler || t.parent[i] == kNoParent || !SameName(words[0], Name(ps, item))) continue;
    uint32_t a = t.parent[i];
    bool named = true;
    for (size_t w = 1; w < words.size() && named; ++w) {
      while (a != 0 && (ps.items[a].filler || !SameName(words[w], Name(ps, ps.items[a])))) a = t.parent[a];
      named = a != 0;
      if (named) a = t.parent[a];
    }
    if (named) found.push_back(i);
  }
  return found;
}

// The names of "NAME OF GROUP IN RECORD", innermost first: every other
// word, from the first.
std::vector<std::string> Words(const std::string &text) {
  std::vector<std::string> words;
  bool name = true;
  for (size_t at = 0; at < text.size(); name = !name) {
    size_t end = text.find(' ', at);
    if (end == std::string::npos) end = text.size();
    if (name) words.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return words;
}

const Depending &DependingOf(const Parser &ps, uint32_t item) {
  for (const Depending &d : ps.depends)
    if (d.item == item) return d;
  return ps.depends.front();  // never: each item that depends has its own
}

// The count of table: a whole number field before it, in an occurrence of
// everything that holds it that holds the table too.
bool FindCount(Parser &ps, const Lineage &t, uint32_t table, OccursNode *node) {
  const Item &item = ps.items[table];
  const Depending &said = DependingOf(ps, table);
  const std::string written = ps.names.substr(said.name_at, said.name_len);
  const std::vector<std::string> words = Words(written);
  const std::string what = "DEPENDING ON " + written;
  std::vector<uint32_t> found = Named(ps, t, table, words);
  if (found.empty()) return ps.Refuse(item.line, what + ", but no item " + written + " stands before the table");
  if (found.size() > 1) return ps.Refuse(item.line, what + " names more than one item: qualify it with OF");
  const uint32_t count = found[0];
  const Item &c = ps.items[count];
  // Zoned, packed or binary, as IBM has it: no float, nothing edited for print.
  const bool whole = c.pic.number && !c.pic.edited && c.pic.scale == 0 &&
                     (c.usage == Usage::kDisplay || c.usage == Usage::kPacked || c.usage == Usage::kBinary);
  if (c.child != 0 || !whole || c.occurs != 1 || Depends(c))
    return ps.Refuse(item.line, what + ", but " + written + " is no whole number field of one occurrence");
  // The innermost item that holds both: between it and the count nothing
  // repeats, so that each occurrence of the table has one count.
  uint32_t both = t.parent[count];
  while (!Within(t, table, both)) both = t.parent[both];
  for (uint32_t a = t.parent[count]; a != both; a = t.parent[a]) {
    if (ps.items[a].occurs != 1 || Depends(ps.items[a]))
      return ps.Refuse(item.line, what + ", but " + written + " stands in a table that does not hold " + Called(ps, item));
  }
  for (uint32_t a = count; a != 0; a = t.parent[a])
    if (ps.items[a].redefines) return ps.Refuse(item.line, what + ", but " + written + " is in a REDEFINES or another record");
  int depth = -1;
  for (uint32_t a = both; a != 0; a = t.parent[a]) ++depth;
  node->count_depth = depth;
  node->count = (int)(t.first[count] - t.first[both]);
  return true;
}

bool Sequence(Parser &ps, const Lineage &t, uint32_t group, Occurs *o, uint32_t *from, uint32_t *to);

// The node of an item that varies, and those of its occurrence after it.
bool ItemNode(Parser &ps, const Lineage &t, uint32_t at, uint32_t node, Occurs *o) {
  const Item &item = ps.items[at];
  OccursNode &n = o->nodes[node];
  n.item = true;
  n.fields = (int)item.fields;
  n.times = item.occurs;
  n.least = Depends(item) ? DependingOf(ps, at).least : item.occurs;
  n.size = item.size;
  n.counted = Depends(item);
  n.line = item.line;
  n.name = Called(ps, item);
  if (Depends(item) && !FindCount(ps, t, at, &n)) return false;
  uint32_t child = (uint32_t)o->nodes.size(), end = child;
  if (item.child == 0) {
    if (item.fields != 0) {
      OccursNode run;
      run.fields = 1;
      o->nodes.push_back(run);
      end = child + 1;
    }
  } else if (!Sequence(ps, t, at, o, &child, &end)) {
    return false;
  }
  o->nodes[node].child = child;
  o->nodes[node].end = end;
  return true;
}

// The nodes of one occurrence of group, side by side; then each item's.
bool Sequence(Parser &ps, const Lineage &t, uint32_t group, Occurs *o, uint32_t *from, uint32_t *to) {
  std::vector<uint32_t> items;  // the items of the nodes, 0 for a run
  std::vector<OccursNode> here;
  for (uint32_t c = ps.items[group].child; c != 0; c = ps.items[c].next) {
    const Item &child = ps.items[c];
    long long fields = Times(child.fields, child.occurs);
    const bool varies = ps.varies[c];
    if (child.redefines || (fields == 0 && !varies)) continue;
    if (!varies && !here.empty() && items.back() == 0) {
      here.back().fields += (int)fields;
      continue;
    }
    OccursNode n;
    n.first = (int)(t.first[c] - t.first[group]);
    n.fields = (int)fields;
    here.push_back(n);
    items.push_back(varies ? c : 0);
  }
  *from = (uint32_t)o->nodes.size();
  *to = *from + (uint32_t)here.size();
  o->nodes.insert(o->nodes.end(), here.begin(), here.end());
  for (size_t k = 0; k < here.size(); ++k)
    if (items[k] != 0 && !ItemNode(ps, t, items[k], *from + (uint32_t)k, o)) return false;
  return true;
}

// The fields from the first that always stand where the table says, and
// the counts among them, which each record sets again. Such a count's
// occurrences all begin at 0, so its place from theirs is its own; a
// count elsewhere whose place from its occurrence is as low only sets a
// field there again that is always there.
void FixedPart(Occurs *o) {
  uint32_t at = 0, end = o->top_end;
  while (at < end && o->nodes[at].item && o->nodes[at].times == 1 && !o->nodes[at].counted && o->nodes[at].first == 0) {
    end = o->nodes[at].end;
    at = o->nodes[at].child;
  }
  o->fixed = at < end && !o->nodes[at].item && o->nodes[at].first == 0 ? o->nodes[at].fields : 0;
  for (const OccursNode &n : o->nodes)
    if (n.counted && n.count < o->fixed) o->counts.push_back(n.count);
}

bool PlanOccurs(Parser &ps, Occurs *o) {
  Lineage t;
  t.parent.assign(ps.items.size(), kNoParent);
  t.first.assign(ps.items.size(), 0);
  Number(ps, 0, 0, t);
  uint32_t from = 0;
  if (!Sequence(ps, t, 0, o, &from, &o->top_end)) return false;
  FixedPart(o);
  return true;
}

}  // namespace

bool EveryField(const Copybook &book, size_t limit, std::vector<CopyField> *fields) {
  fields->clear();
  if (book.items.empty() || EveryCount(book, 0) > (long long)limit) return false;
  Emit(book, 0, 0, "", true, fields);
  return true;
}

bool ParseCopybook(const char *text, size_t n, CopyFormat format, size_t max_fields, Copybook *book,
                   CopyError *error) {
  // A transfer may pad the file with X'00' to the end of its block: no text.
  while (n > 0 && text[n - 1] == '\0') --n;
  Source source(text, n, format);
  Parser ps(&source);
  ps.error = error;
  ps.items.push_back(Item());  // the top
  if (!ParseEntries(ps)) return false;
  DropStandalone(ps);
  ps.varies.assign(ps.items.size(), false);
  if (!Measure(ps, 0, Usage::kInherit, SignClause::kNone)) return false;
  if (ps.items[0].fields == 0) return ps.Refuse(1, "the copybook describes no fields");
  if (ps.items[0].fields > (long long)max_fields)
    return ps.Refuse(FieldLine(ps, 0, (long long)max_fields), "more than " + std::to_string(max_fields) + " fields");
  book->fields.clear();
  book->occurs = Occurs();
  if (ps.varies[0] && !PlanOccurs(ps, &book->occurs)) return false;
  Emit(ps, 0, 0, "", false, &book->fields);
  book->length = ps.items[0].size;
  book->items = std::move(ps.items);
  book->names = std::move(ps.names);
  return true;
}

}  // namespace qrn
