// A copybook's text as words: cards or free-form lines, comments, literals
// and the periods that end entries.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include "layout/copybook.h"

namespace qrn {
namespace copytext {

// Columns 1-6 are the sequence area, 7 the indicator, 8-72 the text, and
// anything past 72 the identification area: a card's layout.
constexpr size_t kIndicator = 6;
constexpr size_t kTextEnd = 72;
constexpr size_t kTabStop = 8;

struct Token {
  std::string text;  // a word as written; a literal with its quotes
  long long line;
  bool period;   // the period that ends an entry
  bool literal;  // a quoted literal
};

// A line's columns up to 72, tabs taken to the next stop of eight columns,
// as a card punch would have them.
std::string Columns(const char *p, size_t n);

// Whether columns 1-7 hold what no card does there: a sequence area of
// other than blanks or digits, or an indicator that is none.
bool TextBeforeColumn8(const std::string &cols);

// The text up to a *> that stands in no literal: the rest is a comment.
std::string_view CutComment(std::string_view area);

inline bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\f' || c == '\v'; }

// The copybook's words, read a line at a time as they are asked for, so
// that no more than a line is held.
class Source {
 public:
  Source(const char *text, size_t n, CopyFormat format) : text_(text), n_(n), format_(format) {
    // A UTF-8 byte-order mark stands before the first column.
    if (n >= 3 && memcmp(text, "\xEF\xBB\xBF", 3) == 0) at_ = 3;
  }
  // The line of the token last cut has text in columns 1-7, where a card
  // has none.
  bool Column1() const { return column_1_; }
  // Some line that is no comment has.
  bool SeenColumn1() const { return seen_column_1_; }
  // The next token into *t; false at the end of the text.
  bool Next(Token *t) {
    for (;;) {
      while (i_ < area_.size() && Separates(i_)) ++i_;
      if (i_ < area_.size()) {
        Cut(t);
        return true;
      }
      if (!NextLine()) return false;
    }
  }

 private:
  bool NextLine() {
    if (at_ >= n_) return false;
    size_t len = 0, next = 0;
    LineEnd(&len, &next);
    ++line_;
    if (format_ == CopyFormat::kFree) {
      area_ = std::string_view(text_ + at_, len);  // read in place: a line may be the whole file
    } else {
      cols_ = Columns(text_ + at_, len);
      column_1_ = TextBeforeColumn8(cols_);
      bool comment = cols_.size() > kIndicator && (cols_[kIndicator] == '*' || cols_[kIndicator] == '/');
      area_ = comment || cols_.size() <= kIndicator + 1 ? std::string_view() : std::string_view(cols_).substr(kIndicator + 1);
      seen_column_1_ |= column_1_ && !comment;
    }
    area_ = CutComment(area_);
    i_ = 0;
    at_ = next;
    return true;
  }
  // A line ends at a line feed, with the carriage returns before it, or at
  // a carriage return with no line feed behind it, as some editors end
  // lines: *len bytes of text, and the next line's first byte.
  void LineEnd(size_t *len, size_t *next) {
    size_t i = at_;
    while (i < n_ && text_[i] != '\n' && text_[i] != '\r') ++i;
    *len = i - at_;
    if (i < n_ && text_[i] == '\r' && i >= lone_cr_) {
      size_t j = i;
      while (j < n_ && text_[j] == '\r') ++j;
      if (j < n_ && text_[j] == '\n')
        i = j;
      else
        lone_cr_ = j;  // each of these returns ends a line alone
    }
    *next = i + 1;
  }
  // Separators: blanks, and a comma or semicolon followed by one.
  bool Separates(size_t i) const {
    std::string_view s = area_;
    if (IsSpace(s[i])) return true;
    return (s[i] == ',' || s[i] == ';') && (i + 1 == s.size() || IsSpace(s[i + 1]));
  }
  bool EndsEntry(size_t i) const {
    return area_[i] == '.' && (i + 1 == area_.size() || IsSpace(area_[i + 1]));
  }
  void Cut(Token *t) {
    std::string_view s = area_;
    size_t i = i_, j = i;
    t->line = line_;
    t->period = t->literal = false;
    if (EndsEntry(i)) {
      t->period = true;
      j = i + 1;
    } else if (s[i] == '\'' || s[i] == '"') {
      // A literal may hold blanks and periods; a quote is doubled inside.
      char q = s[i];
      j = i + 1;
      while (j < s.size() && !(s[j] == q && (j + 1 == s.size() || s[j + 1] != q))) j += s[j] == q ? 2 : 1;
      j = j < s.size() ? j + 1 : j;
      t->literal = true;
    } else {
      while (j < s.size() && !Separates(j) && !EndsEntry(j)) ++j;
    }
    t->text.assign(s.substr(i, j - i));
    i_ = j;
  }

  const char *text_;
  size_t n_;
  CopyFormat format_;
  bool column_1_ = false, seen_column_1_ = false;
  size_t at_ = 0;  // the next line's first byte
  size_t lone_cr_ = 0;  // carriage returns before it end lines alone
  long long line_ = 0;
  std::string cols_;       // a card's columns, when the lines are cards
  std::string_view area_;  // the text of the line in hand
  size_t i_ = 0;      // the next byte of it
};

}  // namespace copytext
}  // namespace qrn
