/*
 * Trims a text buffer in place, from the front and then the back.
 */
#include <cstring>

#include "layout/field.h"

namespace layout {

size_t DropBlanks(unsigned char *str, size_t len) {
  if (len == 0) return 0;
  size_t lead = 0;
  while (len - lead >= 2 && str[lead] == ' ') ++lead;
  if (lead > 0) {
    memmove(str, str + lead, len - lead);
    len -= lead;
  }
  bool lf = str[len - 1] == '\n';
  size_t end = lf ? len - 1 : len;
  while (end > 0 && str[end - 1] == ' ') --end;
  if (lf) str[end++] = '\n';
  // Untrimmed text ends at str[len], so the buffer needs len + 1 bytes.
  str[end] = 0;
  return end;
}

}  // namespace layout
