// What the field layouts share.
#pragma once

#include <cstddef>

namespace layout {

// Trims blanks (0x20 only) from both ends of str in place, a final line feed
// kept behind the text; a single character is never removed from the front.
// Returns the new length; the string is NUL-terminated there.
size_t DropBlanks(unsigned char *str, size_t len);

}  // namespace layout
