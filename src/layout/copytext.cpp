#include "layout/copytext.h"

namespace qrn {
namespace copytext {

// A line's columns up to 72, tabs taken to the next stop of eight columns,
// as a card punch would have them.
std::string Columns(const char *p, size_t n) {
  std::string cols;
  for (size_t i = 0; i < n && cols.size() < kTextEnd; ++i) {
    if (p[i] == '\t') {
      do cols += ' ';
      while (cols.size() % kTabStop != 0);
    } else {
      cols += p[i];
    }
  }
  if (cols.size() > kTextEnd) cols.resize(kTextEnd);
  return cols;
}

// Whether columns 1-7 hold what no card does there: a sequence area of
// other than blanks or digits, or an indicator that is none.
bool TextBeforeColumn8(const std::string &cols) {
  size_t blanks = 0, digits = 0, n = cols.size() < kIndicator ? cols.size() : kIndicator;
  for (size_t i = 0; i < n; ++i) {
    blanks += cols[i] == ' ';
    digits += cols[i] >= '0' && cols[i] <= '9';
  }
  char indicator = cols.size() > kIndicator ? cols[kIndicator] : ' ';
  bool sequence = blanks == n || digits == n;
  return !sequence || !(indicator == ' ' || indicator == '-' || indicator == 'D' || indicator == 'd');
}

// The text up to a *> that stands in no literal: the rest is a comment.
std::string_view CutComment(std::string_view area) {
  char quote = 0;
  for (size_t i = 0; i < area.size(); ++i) {
    char c = area[i];
    if (quote) {
      if (c == quote) quote = 0;  // a doubled quote closes and opens again
    } else if (c == '\'' || c == '"') {
      quote = c;
    } else if (c == '*' && i + 1 < area.size() && area[i + 1] == '>') {
      return area.substr(0, i);
    }
  }
  return area;
}

}  // namespace copytext
}  // namespace qrn
