/*
 * Turns the text of a COBOL copybook into a flat list of named fields with offsets and number
 * formats, or refuses it with a line and a reason. ParseCopybook cuts each line to its text area,
 * splits it into tokens, parses entries into a vector of items, joins these by level into a tree
 * of indices, measures the tree bottom up and writes the fields out top down. The order is fixed:
 * the root must stand at index 0 before entries are added, and the writing uses sizes and starts
 * left by the measuring. The book is changed only after the last check.
 */
#include "quarnel/copybook.h"

#include <cstring>

namespace qrn {

namespace {

// Columns 1-6 are the sequence area, 7 the indicator, 8-72 the text, and
// anything past 72 the identification area: a card's layout.
constexpr size_t kIndicator = 6;
// An end, not a last place: counted from 0, the text is the characters at 7 to 71.
constexpr size_t kTextEnd = 72;
constexpr size_t kTabStop = 8;

// Digit positions a number may have: the decoders write exact text for
// these, and a picture beyond them is a mistake more likely than a field.
constexpr int kMaxDigits = 31;
// Eighteen nines fit a signed 64-bit integer; nineteen do not.
constexpr int kMaxBinaryDigits = 18;
constexpr int kMaxPositions = 40;  // digits and P together

// Entries run across lines, so each token keeps its own line; that of the level number becomes the
// line an entry's refusals name.
struct Token {
  std::string text;  // a word as written; a literal with its quotes
  long long line;
  bool period;   // the period that ends an entry
  bool literal;  // a quoted literal
};

// A line's text area, tabs taken to the next stop of eight columns, as a
// card punch would have them.
std::string TextArea(const char *p, size_t n, bool *comment) {
  std::string cols;
  for (size_t i = 0; i < n && cols.size() < kTextEnd; ++i) {
    // A tab after 3 columns adds 5 blanks, to column 8; one that stands on a stop adds 8. The
    // first blank goes in before the test, so a tab is never empty.
    if (p[i] == '\t') {
      do cols += ' ';
      while (cols.size() % kTabStop != 0);
    } else if (p[i] != '\r') {
      cols += p[i];
    }
  }
  if (cols.size() > kTextEnd) cols.resize(kTextEnd);
  *comment = cols.size() > kIndicator && (cols[kIndicator] == '*' || cols[kIndicator] == '/');
  // A line that ends at or before the indicator has no text, and substr must not be asked for a
  // start past the end.
  return cols.size() > kIndicator + 1 ? cols.substr(kIndicator + 1) : std::string();
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\f' || c == '\v'; }

// Separators: blanks, and a comma or semicolon followed by one.
bool Separates(const std::string &s, size_t i) {
  if (IsSpace(s[i])) return true;
  // The comma in "ZZ,ZZ9" has no blank behind it and stays in the picture.
  return (s[i] == ',' || s[i] == ';') && (i + 1 == s.size() || IsSpace(s[i + 1]));
}

// The same test keeps the point of "ZZ9.99" in its word, while the period of "9(5)." at a line's
// end closes the entry.
bool EndsEntry(const std::string &s, size_t i) { return s[i] == '.' && (i + 1 == s.size() || IsSpace(s[i + 1])); }

// Works on one line at a time and appends, so an entry may go on over several lines but a token
// may not.
void Tokenize(const std::string &s, long long line, std::vector<Token> *out) {
  size_t i = 0;
  while (i < s.size()) {
    if (Separates(s, i)) {
      ++i;
    } else if (EndsEntry(s, i)) {
      out->push_back({".", line, true, false});
      ++i;
    } else if (s[i] == '\'' || s[i] == '"') {
      // A literal may hold blanks and periods; a quote is doubled inside.
      char q = s[i];
      size_t j = i + 1;
      while (j < s.size() && !(s[j] == q && (j + 1 == s.size() || s[j + 1] != q))) j += s[j] == q ? 2 : 1;
      // Takes the closing quote in; a literal still open at the line's end stops there, with no
      // closing quote.
      j = j < s.size() ? j + 1 : j;
      out->push_back({s.substr(i, j - i), line, false, true});
      i = j;
    } else {
      // The two tests above failed at i, so the word has at least one character and the outer loop
      // moves on.
      size_t j = i;
      while (j < s.size() && !Separates(s, j) && !EndsEntry(s, j)) ++j;
      out->push_back({s.substr(i, j - i), line, false, false});
      i = j;
    }
  }
}

std::string Upper(const std::string &s) {
  std::string u = s;
  for (char &c : u)
    if (c >= 'a' && c <= 'z') c = (char)(c - 32);
  return u;
}

// kInherit means the entry said nothing, so the usage of the group around it holds, and DISPLAY
// when no group gave one.
enum class Usage { kInherit, kDisplay, kPacked, kBinary };
enum class SignClause { kNone, kLeading, kTrailing, kLeadingSeparate, kTrailingSeparate };

// What a PICTURE comes to. For a number, digits and scale are set and bytes stays 0, since its
// size depends on the usage too; for text and edited numbers bytes is set and number stays false.
// The value is the digits times ten to the power of minus scale.
struct Picture {
  bool given = false;
  bool number = false;
  long long bytes = 0;  // text: its characters
  int digits = 0;
  int scale = 0;
  bool is_signed = false;
};

// One entry, first as written and then completed by Measure. The defaults matter: an entry without
// a name is filler, and one without OCCURS stands once.
struct Item {
  int level = 0;
  long long line = 0;
  std::string name;
  bool filler = true;
  Picture pic;
  Usage usage = Usage::kInherit;
  SignClause sign = SignClause::kNone;
  long long occurs = 1;
  bool redefines = false;
  // Indices into Parser::items, each greater than the item's own.
  std::vector<size_t> children;
  // From the layout: the bytes of one occurrence, and the fields it makes.
  long long size = 0;
  // Counts named elements, those of nested OCCURS multiplied in and redefinitions left out, so
  // that it matches what Emit will make.
  long long fields = 0;
  long long start = 0;  // in the group it stands in
};

// The tokens, the place reached in them and the items made so far. The parsing functions share it,
// and each leaves at on the first token it did not use.
struct Parser {
  std::vector<Token> tokens;
  size_t at = 0;
  std::vector<Item> items;
  CopyError *error;
  long long line = 0;  // of the entry in hand

  // Returns false in every case, so a caller can refuse and return in one statement. Callers pass
  // the false straight up, which keeps the first refusal from being overwritten.
  bool Refuse(long long where, const std::string &why) {
    error->line = where;
    error->why = why;
    return false;
  }
  // False at the entry's period as well as at the end of the tokens, so no clause can read into
  // the next entry.
  bool More() const { return at < tokens.size() && !tokens[at].period; }
  // Empty when the entry has no more tokens, so Take matches nothing there. A literal keeps its
  // quotes and so never equals a keyword.
  std::string Peek() const { return More() ? Upper(tokens[at].text) : std::string(); }
  // Moves on only when the word matches; for optional words such as IS or TIMES the result is
  // ignored.
  bool Take(const char *word) {
    if (Peek() != word) return false;
    ++at;
    return true;
  }
};

// Words that end a list of names or values and cannot be data names. Unsupported ones stand here
// too, so that ParseClause comes to them and refuses them by name.
const char *const kClauseWords[] = {
    "PIC", "PICTURE", "USAGE", "SIGN", "LEADING", "TRAILING", "REDEFINES", "OCCURS", "VALUE", "VALUES",
    "SYNC", "SYNCHRONIZED", "RENAMES", "JUSTIFIED", "JUST", "BLANK", "GLOBAL", "EXTERNAL", "DISPLAY",
    "COMP", "COMPUTATIONAL", "COMP-1", "COMPUTATIONAL-1", "COMP-2", "COMPUTATIONAL-2", "COMP-3",
    "COMPUTATIONAL-3", "COMP-4", "COMPUTATIONAL-4", "COMP-5", "COMPUTATIONAL-5", "BINARY",
    "PACKED-DECIMAL", "INDEXED", "ASCENDING", "DESCENDING", "NATIONAL", "INDEX", "POINTER", "DISPLAY-1",
    "COMP-6", "COMPUTATIONAL-6"};

bool IsClauseWord(const std::string &upper) {
  for (const char *w : kClauseWords)
    if (upper == w) return true;
  return false;
}

bool IsNumber(const std::string &s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// A count of digits, at most a billion.
bool Count(const std::string &s, long long *n) {
  // The length is tested first: ten digits fit a long long, so stoll cannot overflow. *n may be
  // written even when the count is refused.
  if (!IsNumber(s) || s.size() > 10) return false;
  *n = std::stoll(s);
  return *n <= 1000000000;
}

bool IsName(const std::string &s) {
  bool letter = false;
  for (char c : s) {
    bool alpha = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if (!alpha && !(c >= '0' && c <= '9') && c != '-' && c != '_') return false;
    letter |= alpha;
  }
  // An empty string has no letter, so front and back are not reached for it.
  return letter && s.front() != '-' && s.back() != '-';
}

// One symbol of a picture and how many times it stands, "9(7)" being 9
// seven times; CR and DB are symbols of two characters.
struct Symbol {
  std::string sym;
  long long count;
};

// Splits the picture without judging it: "S9(7)V99" gives S once, 9 seven times, V once, then 9
// twice as two symbols of one. Symbols are not merged, so callers add up the counts.
bool Symbols(const std::string &pic, std::vector<Symbol> *out) {
  for (size_t i = 0; i < pic.size();) {
    Symbol s{pic.substr(i, 1), 1};
    if (pic.compare(i, 2, "CR") == 0 || pic.compare(i, 2, "DB") == 0) s.sym = pic.substr(i, 2);
    i += s.sym.size();
    if (i < pic.size() && pic[i] == '(') {
      size_t close = pic.find(')', i);
      // A count of 0, or one that is not a plain number, refuses the whole picture.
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
  // long long, because a single count may reach a billion; the limit on positions is applied
  // before anything is narrowed to int.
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
      // A P before any digit moves the point to the left, one after the digits moves it to the
      // right.
      if (digits == 0) {
        lead_p += s.count;
      } else {
        if (point) return false;  // P after the point and the digits
        trail_p += s.count;
      }
    } else {  // 9
      if (trail_p) return false;
      // With P in front the scale comes from lead_p and all the digits, so after_v is not needed.
      if (point && lead_p == 0) after_v += s.count;
      digits += s.count;
    }
  }
  if (digits == 0 || digits + lead_p + trail_p > kMaxPositions) return false;
  // With P in front, a V may only stand before the P places.
  if (lead_p && point) {
    for (const Symbol &s : syms) {
      if (s.sym == "V") break;
      if (s.sym == "9" || s.sym == "P") return false;
    }
  }
  p->number = true;
  p->digits = (int)digits;
  // "S9(5)V99" has 7 digits and scale 2. "VPP999" has 3 digits and scale 5, so 123 means 0.00123.
  // "999PP" has scale -2, so 123 means 12300.
  p->scale = lead_p ? (int)(digits + lead_p) : trail_p ? -(int)trail_p : (int)after_v;
  p->is_signed = sign;
  return true;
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
    // strchr also finds the terminating zero of its string, so a zero byte in the picture must be
    // ruled out first.
    bool known = c == "9" || c == "S" || c == "V" || c == "P" || c == "X" || c == "A" ||
                 (c[0] != '\0' && std::strchr("Z*+-.,B0/$", c[0]) != nullptr) || c == "CR" || c == "DB";
    if (!known || c.size() > 2) return ps.Refuse(ps.line, "PICTURE " + written + " is not supported");
    if (c != "9" && c != "S" && c != "V" && c != "P") numeric_only = false;
    // S, V and P take no character of their own, CR and DB take two: "ZZ9.99CR" comes to 8 bytes.
    // Testing the limit after each symbol keeps the sum small.
    if (c != "S" && c != "V" && c != "P") bytes += s.count * (long long)c.size();
    if (bytes > kMaxCopyRecord) return ps.Refuse(ps.line, "PICTURE " + written + " is too long");
  }
  p->given = true;
  if (numeric_only) {
    if (!NumericPicture(syms, p)) return ps.Refuse(ps.line, "PICTURE " + written + " is not a picture this reads");
    return true;
  }
  // Text, or a number edited for print: characters as they stand.
  for (const Symbol &s : syms)
    if ((text && (s.sym == "S" || s.sym == "V" || s.sym == "P")) || s.sym == "S")
      return ps.Refuse(ps.line, "PICTURE " + written + " is not a picture this reads");
  // number stays false for an edited picture too, so "ZZ9.99" becomes a text field of 6 bytes.
  p->bytes = bytes;
  return true;
}

bool UsageWord(Parser &ps, const std::string &w, Usage *u) {
  if (w == "DISPLAY") {
    *u = Usage::kDisplay;
  } else if (w == "COMP" || w == "COMPUTATIONAL" || w == "COMP-4" || w == "COMPUTATIONAL-4" || w == "BINARY" ||
             w == "COMP-5" || w == "COMPUTATIONAL-5") {
    *u = Usage::kBinary;  // each holds the whole range of its bytes
  } else if (w == "COMP-3" || w == "COMPUTATIONAL-3" || w == "PACKED-DECIMAL") {
    *u = Usage::kPacked;
  } else {
    return ps.Refuse(ps.line, (w.empty() ? std::string("USAGE without a usage") : w + " is not supported"));
  }
  return true;
}

// Names after KEY IS or INDEXED BY, up to the next clause.
void SkipNames(Parser &ps) {
  while (ps.More() && !IsClauseWord(ps.Peek())) ++ps.at;
}

// Expects at on the token after OCCURS. Zero times is refused, so occurs is at least 1 in every
// item.
bool ParseOccurs(Parser &ps, Item *item) {
  if (!ps.More() || !Count(ps.tokens[ps.at].text, &item->occurs) || item->occurs == 0)
    return ps.Refuse(ps.line, "OCCURS needs a number of times");
  ++ps.at;
  if (ps.Peek() == "TO") return ps.Refuse(ps.line, "OCCURS DEPENDING ON is not supported");
  ps.Take("TIMES");
  // Key and index phrases may follow in any order and number. They do not change the layout and
  // are passed over; the first word that begins neither ends the clause.
  for (;;) {
    if (ps.Peek() == "DEPENDING") return ps.Refuse(ps.line, "OCCURS DEPENDING ON is not supported");
    if (ps.Take("ASCENDING") || ps.Take("DESCENDING")) {
      ps.Take("KEY");
      ps.Take("IS");
      SkipNames(ps);
    } else if (ps.Take("INDEXED")) {
      ps.Take("BY");
      SkipNames(ps);
    } else {
      return true;
    }
  }
}

// Shared by SIGN LEADING and a bare LEADING; side has already been taken. Whether the item may
// have a sign at all is left to ElementSize, as PICTURE and USAGE may come later in the entry.
bool ParseSign(Parser &ps, const std::string &side, Item *item) {
  bool separate = ps.Take("SEPARATE");
  if (separate) ps.Take("CHARACTER");
  if (side == "LEADING")
    item->sign = separate ? SignClause::kLeadingSeparate : SignClause::kLeading;
  else
    item->sign = separate ? SignClause::kTrailingSeparate : SignClause::kTrailing;
  return true;
}

bool ParseClause(Parser &ps, Item *item) {
  const Token &tok = ps.tokens[ps.at];
  std::string w = Upper(tok.text);
  // The clause's word is taken before the branches, so each starts on the token after it.
  ++ps.at;
  if (w == "PIC" || w == "PICTURE") {
    ps.Take("IS");
    if (!ps.More() || ps.tokens[ps.at].literal) return ps.Refuse(ps.line, "PICTURE without a picture");
    if (item->pic.given) return ps.Refuse(ps.line, "two PICTURE clauses");
    return ParsePicture(ps, ps.tokens[ps.at++].text, &item->pic);
  }
  if (w == "USAGE") {
    ps.Take("IS");
    std::string u = ps.Peek();
    if (ps.More()) ++ps.at;
    return UsageWord(ps, u, &item->usage);
  }
  if (w == "SIGN") {
    ps.Take("IS");
    std::string side = ps.Peek();
    if (side != "LEADING" && side != "TRAILING") return ps.Refuse(ps.line, "SIGN needs LEADING or TRAILING");
    ++ps.at;
    return ParseSign(ps, side, item);
  }
  if (w == "LEADING" || w == "TRAILING") return ParseSign(ps, w, item);
  if (w == "REDEFINES") {
    if (!ps.More()) return ps.Refuse(ps.line, "REDEFINES without a name");
    ++ps.at;
    // The name is stepped over, not looked up: Measure places the item at the start of the last
    // sibling before it that redefines nothing.
    item->redefines = true;
    return true;
  }
  if (w == "OCCURS") return ParseOccurs(ps, item);
  if (w == "VALUE" || w == "VALUES") {
    // The values a program starts with say nothing of the record.
    while (ps.More() && (ps.tokens[ps.at].literal || !IsClauseWord(ps.Peek()))) ++ps.at;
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
    if (ps.Take("ZERO") || ps.Take("ZEROS") || ps.Take("ZEROES")) return true;
    return ps.Refuse(ps.line, "BLANK needs WHEN ZERO");
  }
  if (w == "GLOBAL" || w == "EXTERNAL") return true;
  // Comes after the clauses with a branch of their own: what is left of the list is a usage
  // written without USAGE, such as COMP-3, or a word UsageWord refuses.
  if (IsClauseWord(w)) return UsageWord(ps, w, &item->usage);
  return ps.Refuse(ps.line, (tok.literal ? tok.text : w) + " is not a clause this reads");
}

// One entry, from its level number to its period; false on a refusal.
// *skip for what describes no bytes (88 levels).
bool ParseEntry(Parser &ps, Item *item, bool *skip) {
  const Token &lvl = ps.tokens[ps.at];
  ps.line = lvl.line;
  long long level = 0;
  if (lvl.literal || !IsNumber(lvl.text) || lvl.text.size() > 2)
    return ps.Refuse(ps.line, "a level number was expected, not " + lvl.text);
  level = std::stoll(lvl.text);
  ++ps.at;
  *skip = level == 88;
  if (level == 66) return ps.Refuse(ps.line, "RENAMES is not supported");
  if (*skip) {
    while (ps.More()) ++ps.at;
    return true;
  }
  if (level == 0 || (level > 49 && level != 77)) return ps.Refuse(ps.line, "level " + lvl.text + " is not a level number");
  // A 77 item stands by itself at the top, as a 01 does.
  item->level = level == 77 ? 1 : (int)level;
  item->line = ps.line;
  // The name is optional: in "05 PIC X(4)." the next word is a clause, and the item stays filler.
  if (ps.More() && !ps.tokens[ps.at].literal && !IsClauseWord(ps.Peek())) {
    const std::string &name = ps.tokens[ps.at].text;
    if (!IsName(name)) return ps.Refuse(ps.line, name + " is not a data name");
    item->filler = Upper(name) == "FILLER";
    if (!item->filler) item->name = name;
    ++ps.at;
  }
  while (ps.More())
    if (!ParseClause(ps, item)) return false;
  return true;
}

// Words a compiler takes as directions for its listing, outside entries.
bool ListingWord(const std::string &upper) {
  return upper == "EJECT" || upper == "SKIP1" || upper == "SKIP2" || upper == "SKIP3";
}

bool ParseEntries(Parser &ps) {
  while (ps.at < ps.tokens.size()) {
    if (ps.tokens[ps.at].period || (!ps.tokens[ps.at].literal && ListingWord(Upper(ps.tokens[ps.at].text)))) {
      ++ps.at;
      continue;
    }
    Item item;
    bool skip = false;
    if (!ParseEntry(ps, &item, &skip)) return false;
    // ParseEntry stops at a period or at the end of the tokens; the end means the period is
    // missing, and there is nothing to step over.
    if (ps.at == ps.tokens.size()) return ps.Refuse(ps.line, "the entry has no period at its end");
    ++ps.at;  // the period
    if (!skip) ps.items.push_back(item);
  }
  return true;
}

// Levels to a tree under items[0], a group that holds what stands at the
// top. Several 01 records describe one area in different ways: the first is
// used, as if the others redefined it.
void BuildTree(std::vector<Item> *items) {
  // The path from the root to the item last placed. Levels rise strictly along it, so with levels
  // of 1 to 49 the recursions over the tree stay shallow. After 01, 05, 10, a second 05 closes the
  // 10 and the first 05 and becomes a child of the 01.
  std::vector<size_t> open = {0};
  // A copybook that starts at another level, say 05, is a piece of a record, and its top items
  // follow one another.
  bool records = items->size() > 1 && (*items)[1].level == 1;
  for (size_t i = 1; i < items->size(); ++i) {
    Item &item = (*items)[i];
    while (open.size() > 1 && (*items)[open.back()].level >= item.level) open.pop_back();
    if (open.size() == 1 && records && !(*items)[0].children.empty()) item.redefines = true;
    (*items)[open.back()].children.push_back(i);
    open.push_back(i);
  }
}

// Stands for every size or count past the limit, so sums and products stop there and do not
// overflow.
constexpr long long kTooLong = kMaxCopyRecord + 1;

// 3000 bytes 1000000 times: the limit divided by 1000000 is 2147, less than 3000, so the result is
// kTooLong and the product is never formed.
long long Times(long long a, long long b) { return b != 0 && a > kTooLong / b ? kTooLong : a * b; }

bool ElementSize(Parser &ps, Item &item, Usage usage) {
  const Picture &p = item.pic;
  if (!p.number) {
    if (usage != Usage::kDisplay) return ps.Refuse(item.line, "a COMP or COMP-3 field needs a numeric PICTURE");
    if (item.sign != SignClause::kNone) return ps.Refuse(item.line, "SIGN needs a signed numeric PICTURE");
    item.size = p.bytes;
  } else if (usage == Usage::kPacked) {
    if (p.digits > kMaxDigits) return ps.Refuse(item.line, "COMP-3 of more than 31 digits is not supported");
    // Two digits a byte with half a byte for the sign: 5 digits take 3 bytes, and 4 digits also
    // take 3, with one half unused.
    item.size = p.digits / 2 + 1;
  } else if (usage == Usage::kBinary) {
    if (p.digits > kMaxBinaryDigits) return ps.Refuse(item.line, "COMP of more than 18 digits is not supported");
    // Halfword, fullword or doubleword by the number of digits; the sign makes no difference to
    // the size.
    item.size = p.digits <= 4 ? 2 : p.digits <= 9 ? 4 : 8;
  } else {
    if (p.digits > kMaxDigits) return ps.Refuse(item.line, "a number of more than 31 digits is not supported");
    bool separate = item.sign == SignClause::kLeadingSeparate || item.sign == SignClause::kTrailingSeparate;
    // P places are not stored and do not count. A sign takes a byte when it is separate: S9(4) has
    // 4 bytes, or 5 with SIGN LEADING SEPARATE.
    item.size = p.digits + (p.is_signed && separate ? 1 : 0);
  }
  if (item.sign != SignClause::kNone && (!p.is_signed || usage != Usage::kDisplay))
    return ps.Refuse(item.line, "SIGN needs a signed DISPLAY number");
  return true;
}

// Sizes and field counts, bottom up; what a group says of USAGE and SIGN
// holds for what it holds.
bool Measure(Parser &ps, size_t at, Usage usage, SignClause sign) {
  Item &item = ps.items[at];
  if (item.usage != Usage::kInherit) usage = item.usage;
  if (item.children.empty()) {
    if (at == 0) return ps.Refuse(1, "the copybook describes no fields");
    if (!item.pic.given) return ps.Refuse(item.line, (item.filler ? "FILLER" : item.name) + " has no PICTURE");
    if (item.sign == SignClause::kNone && item.pic.number && item.pic.is_signed && usage == Usage::kInherit)
      item.sign = sign;
    if (!ElementSize(ps, item, usage == Usage::kInherit ? Usage::kDisplay : usage)) return false;
    // Filler takes up room and moves what follows it, but makes no field.
    item.fields = item.filler ? 0 : 1;
    item.usage = usage == Usage::kInherit ? Usage::kDisplay : usage;
  } else {
    if (item.pic.given) return ps.Refuse(item.line, item.name + " has fields and a PICTURE");
    if (item.sign != SignClause::kNone) sign = item.sign;
    long long pos = 0, last = 0, fields = 0;
    for (size_t c : item.children) {
      if (!Measure(ps, c, usage, sign)) return false;
      Item &child = ps.items[c];
      // With A of 4 bytes, B of 6 redefining A, then C of 2: A and B start at 0, C at 6, and the
      // group has 8 bytes. last stays at A, so a further redefinition starts there too.
      long long start = child.redefines ? last : pos;
      child.start = start;
      long long end = start + Times(child.size, child.occurs);
      // start is within the limit and Times stops one past it, so end cannot overflow before this
      // test.
      if (end > kMaxCopyRecord) return ps.Refuse(child.line, "the record is longer than 2147483647 bytes");
      if (!child.redefines) {
        last = start;
        fields += Times(child.fields, child.occurs);
      }
      if (end > pos) pos = end;
      if (fields > kTooLong) fields = kTooLong;
    }
    // One occurrence only; whoever holds the group multiplies by its occurs.
    item.size = pos;
    item.fields = fields;
  }
  return true;
}

fld::SignAt SignOf(const Item &item) {
  if (!item.pic.is_signed) return fld::SignAt::kNone;
  switch (item.sign) {
    case SignClause::kLeading:
      return fld::SignAt::kLeading;
    case SignClause::kLeadingSeparate:
      return fld::SignAt::kLeadingSeparate;
    case SignClause::kTrailingSeparate:
      return fld::SignAt::kTrailingSeparate;
    default:
      // A signed number without a SIGN clause has its sign in the last digit.
      return fld::SignAt::kTrailing;
  }
}

// For elements that Measure has been over: item.usage is settled by then and is no longer
// kInherit.
CopyField Field(const Item &item, long long offset, const std::string &suffix) {
  CopyField f{item.name + suffix, offset, item.size, item.pic.number, {}};
  if (f.number) {
    f.num.kind = item.usage == Usage::kPacked ? fld::NumKind::kPacked
                  : item.usage == Usage::kDisplay ? fld::NumKind::kZoned
                                                  : fld::NumKind::kBinary;
    f.num.digits = item.pic.digits;
    f.num.scale = item.pic.scale;
    f.num.is_signed = item.pic.is_signed;
    f.num.sign = f.num.kind == fld::NumKind::kZoned ? SignOf(item) : fld::SignAt::kNone;
    f.num.ebcdic = false;
  }
  return f;
}

// The fields of the item's occurrences from offset on, names suffixed with
// the occurrences they stand in.
void Emit(const Parser &ps, size_t at, long long offset, const std::string &suffix, Copybook *book) {
  const Item &item = ps.items[at];
  // Without this, a filler table would be walked through all its occurrences, up to a billion, to
  // make nothing.
  if (item.fields == 0) return;
  for (long long k = 0; k < item.occurs; ++k) {
    std::string sfx = suffix;
    // Suffixes add up from the outside in: QTY under OCCURS 2 and then OCCURS 3 ends with QTY_2_3.
    if (item.occurs > 1) sfx += "_" + std::to_string(k + 1);
    // A table at offset 10 with occurrences of 6 bytes has its second at 16; a child whose start
    // is 4 is then at 20.
    long long base = offset + k * item.size;
    if (item.children.empty()) {
      book->fields.push_back(Field(item, base, sfx));
      continue;
    }
    for (size_t c : item.children)
      if (!ps.items[c].redefines) Emit(ps, c, base + ps.items[c].start, sfx, book);
  }
}

// The line of the field numbered left (from 0) within one occurrence of the
// item, found without making the fields before it.
long long FieldLine(const Parser &ps, size_t at, long long left) {
  const Item &item = ps.items[at];
  if (item.children.empty()) return item.line;
  // Brings the number into one occurrence: field 10 of a table with 4 fields each time is field 2
  // of its third occurrence. fields is not 0 here, as the caller found more fields than left.
  left %= item.fields;
  for (size_t c : item.children) {
    const Item &child = ps.items[c];
    if (child.redefines) continue;
    // Counts in the order Emit writes, redefinitions left out, or the line named would be another
    // field's.
    long long total = Times(child.fields, child.occurs);
    if (left < total) return FieldLine(ps, c, left);
    left -= total;
  }
  return item.line;
}

}  // namespace

bool ParseCopybook(const char *text, size_t n, size_t max_fields, Copybook *book, CopyError *error) {
  Parser ps;
  ps.error = error;
  long long line = 0;
  for (size_t at = 0; at < n;) {
    const char *end = (const char *)memchr(text + at, '\n', n - at);
    size_t len = end ? (size_t)(end - (text + at)) : n - at;
    // Comment lines count as well, so that refusals name the line an editor shows.
    ++line;
    bool comment = false;
    std::string area = TextArea(text + at, len, &comment);
    if (!comment) Tokenize(area, line, &ps.tokens);
    // Past the newline; on a last line without one this goes beyond n and ends the loop.
    at += len + 1;
  }
  // Its level is 0, below any level an entry can have, so BuildTree never closes it.
  ps.items.push_back(Item());  // the top
  if (!ParseEntries(ps)) return false;
  BuildTree(&ps.items);
  if (!Measure(ps, 0, Usage::kInherit, SignClause::kNone)) return false;
  if (ps.items[0].fields == 0) return ps.Refuse(1, "the copybook describes no fields");
  // Tested on the count before any field is made: a short OCCURS could otherwise ask for a billion
  // of them. Numbered from 0, field max_fields is the first one too many.
  if (ps.items[0].fields > (long long)max_fields)
    return ps.Refuse(FieldLine(ps, 0, (long long)max_fields), "more than " + std::to_string(max_fields) + " fields");
  book->fields.clear();
  Emit(ps, 0, 0, "", book);
  // Includes filler and any redefinition that reaches past what it redefines, so it may exceed the
  // end of the last field.
  book->length = ps.items[0].size;
  return true;
}

}  // namespace qrn
